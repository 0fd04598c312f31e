# What the target processor means for the chunk arithmetic, decided from the compiler's own
# predefined macros, so that a cross compiler is judged by its target and not by this machine.
#
# - Every double operation must be one IEEE binary64 rounding, exactly as written: no fused
#   multiply-add contraction (GCC fuses by default on aarch64, ppc64el and s390x) on any target.
# - 32-bit x86 compilers default to the x87 unit, whose 80-bit registers keep excess precision;
#   there the build selects SSE2 arithmetic, which a 32-bit build therefore requires of the
#   processor. The arithmetic's headers refuse any build whose doubles are still evaluated wider.
# - Only x86-64 targets get the AVX2 and FMA kernels (src/bignum/vector).
include(CheckCXXSourceCompiles)

add_compile_options(-ffp-contract=off)

check_cxx_source_compiles("
#if !defined(__i386__)
#error not 32-bit x86
#endif
int main() { return 0; }" RESIDUO_TARGET_I386)
if(RESIDUO_TARGET_I386)
  add_compile_options(-msse2 -mfpmath=sse)
endif()

check_cxx_source_compiles("
#if !defined(__x86_64__)
#error not x86-64
#endif
int main() { return 0; }" RESIDUO_TARGET_X86_64)
