// Tests of the device that writes the transcript beside another one: everything reaches the
// device the dialogue runs on, the history reaches the transcript too, which goes out before a
// wait for a key and is finished after the device is given back.
#include "devices/transcribing_device.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "console/console.hpp"
#include "support/scripted_device.hpp"
#include "support/temporary_file.hpp"

namespace devices {
namespace {

class Transcribing : public ::testing::Test {
 protected:
  Transcribing() { console::attach(device); }

  test_support::ScriptedDevice shown_on;
  test_support::TemporaryFile file;
  TranscriptWriter transcript{file.fd()};
  TranscribingDevice device{shown_on, transcript};
};

TEST_F(Transcribing, HistoryReachesBoth) {
  for (int i = 1; i <= 26; ++i)
    console::print_line("line " + std::to_string(i));
  console::clear_screen();
  console::print_text("last");
  console::end_program();
  EXPECT_EQ(shown_on.scrolled_off.size(), 3U);  // lines 1..3 left the 24-line text area
  EXPECT_EQ(shown_on.clears, 1);
  EXPECT_EQ(shown_on.endings, 1);
  std::string expected;
  for (int i = 1; i <= 26; ++i)
    expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(file.text(), expected + "last\n");
}

TEST_F(Transcribing, KeysShowsAndBeepsGoToTheDevice) {
  shown_on.type("ab");
  EXPECT_TRUE(device.key_available());
  EXPECT_EQ(device.read_key(), console::character_key(U'a'));
  device.show(console::screen());
  device.beep();
  device.pause(std::chrono::milliseconds(5));
  device.discard_keys();
  EXPECT_FALSE(device.key_available());
  EXPECT_EQ(shown_on.shows, 1);
  EXPECT_EQ(shown_on.beeps, 1);
  EXPECT_EQ(shown_on.pauses.size(), 1U);
  EXPECT_EQ(shown_on.discarded, 1U);
}

// Buffered while keys are at hand; written before the device would wait for one.
TEST_F(Transcribing, WrittenBeforeWaitingNotBefore) {
  shown_on.type("a");
  for (int i = 1; i <= 24; ++i)  // the 24th line's new line scrolls line 1 off
    console::print_line("line " + std::to_string(i));
  EXPECT_EQ(device.read_key(), console::character_key(U'a'));
  EXPECT_EQ(file.text(), "") << "written although a key was there";
  EXPECT_EQ(device.read_key().code, console::KeyCode::EndOfInput);
  EXPECT_EQ(file.text(), "line 1\n");
}

// A transcript that cannot be written ends the program, and the device the dialogue ran on is
// given back before the failure is told.
TEST(TranscribingFailure, DeviceEndsFirstThenTheFailureIsTold) {
  test_support::ScriptedDevice shown_on;
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  TranscriptWriter transcript(full);
  TranscribingDevice device(shown_on, transcript);
  console::attach(device);
  for (int i = 1; i <= 25; ++i)
    console::print_line("line " + std::to_string(i));
  testing::internal::CaptureStderr();
  int status = -1;
  try {
    device.read_key();
  } catch (const console::ProgramEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, console::kExitOutputFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "told before the device was given back";
  EXPECT_EQ(shown_on.reads, 0);

  testing::internal::CaptureStderr();
  console::end_program();  // no second failure: the first one is told
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown_on.endings, 1);
  EXPECT_EQ(errors,
            "residuo: scrittura sullo standard output non riuscita: No space left on device\n");
  close(full);
}

// The transcript gets its last screen even when the device's end fails; the device's failure
// then ends the program.
TEST(TranscribingFailure, TranscriptFinishedWhenTheDeviceEndFails) {
  test_support::ScriptedDevice shown_on;
  shown_on.end_failure = console::kExitInputEnded;  // a terminal that hung up
  test_support::TemporaryFile file;
  TranscriptWriter transcript(file.fd());
  TranscribingDevice device(shown_on, transcript);
  console::attach(device);
  console::print_text("last");
  int status = -1;
  try {
    console::end_program();
  } catch (const console::ProgramEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, console::kExitInputEnded);
  EXPECT_EQ(shown_on.endings, 1);
  EXPECT_EQ(file.text(), "last\n");
}

}  // namespace
}  // namespace devices
