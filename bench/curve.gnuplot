# The speed curve of bench/curve.csv as a PNG: milliseconds per calculation, and the ratio to
# Python's pow, against p's digit count, for both kernel sets and both kinds of p's top chunk.
# Usage: gnuplot -e "csv='bench/curve.csv'; png='bench/curve.png'" bench/curve.gnuplot
set terminal pngcairo size 1400,1100 font "DejaVu Sans,11"
set output png
set datafile separator ","
set logscale y
set grid xtics ytics mytics lc rgb "#dddddd"
set xrange [0:256]
set xtics 14
set mxtics 2
set key inside left top vertical noenhanced box opaque
set format y "%g"

# A column of the rows of one kind of top chunk; a figure not measured (0) is left out. The rows
# alternate, random then smallest for each digit count, so each line takes every other row.
measured(c, kind) = (strcol(2) eq kind && column(c) > 0) ? column(c) : NaN

set yrange [0.001:300]
set multiplot layout 2,1 title noenhanced "residuo (x and q random of 255 digits): solid lines a random top chunk of p, dashed the smallest (1 at 7k + 1 digits)"

set title "milliseconds per calculation"
set ylabel "ms"
plot csv every 2::1 using 1:(measured(3, "random"))   with lines lw 2 lc rgb "#1f5fbf" dt 1 title "vector", \
     ''  every 2::2 using 1:(measured(3, "smallest")) with lines lw 2 lc rgb "#1f5fbf" dt 2 title "vector, smallest", \
     ''  every 2::1 using 1:(measured(4, "random"))   with lines lw 2 lc rgb "#c0392b" dt 1 title "portable", \
     ''  every 2::2 using 1:(measured(4, "smallest")) with lines lw 2 lc rgb "#c0392b" dt 2 title "portable, smallest", \
     ''  every 2::1 using 1:(measured(5, "random"))   with lines lw 2 lc rgb "#27893c" dt 1 title "Python pow", \
     ''  every 2::2 using 1:(measured(5, "smallest")) with lines lw 1 lc rgb "#27893c" dt 2 title "Python pow, smallest", \
     ''  every 2::1 using 1:(measured(6, "random"))   with lines lw 2 lc rgb "#777777" dt 1 title "GMP mpz_powm", \
     ''  every 2::2 using 1:(measured(6, "smallest")) with lines lw 1 lc rgb "#777777" dt 2 title "GMP, smallest"

set title "time over Python's pow on the same entries"
set yrange [0.1:300]
set ylabel "ratio"
set xlabel "digits of p"
plot csv every 2::1 using 1:(measured(7, "random"))   with lines lw 2 lc rgb "#1f5fbf" dt 1 title "vector", \
     ''  every 2::2 using 1:(measured(7, "smallest")) with lines lw 2 lc rgb "#1f5fbf" dt 2 title "vector, smallest", \
     ''  every 2::1 using 1:(measured(8, "random"))   with lines lw 2 lc rgb "#c0392b" dt 1 title "portable", \
     ''  every 2::2 using 1:(measured(8, "smallest")) with lines lw 2 lc rgb "#c0392b" dt 2 title "portable, smallest", \
     1 with lines lw 1 lc rgb "black" dt 3 title "as fast as Python"

unset multiplot
