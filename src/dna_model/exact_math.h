// The transcendental functions of the DNA model, written with additions,
// multiplications, divisions, square roots and ldexp only: each of those is
// rounded exactly as IEEE 754 prescribes on every processor and C library,
// so these give the same bits everywhere (a C library's exp, log and erfc
// may differ in the last bit between platforms, and the fit would follow).
// Accurate to a few units in the last place; not meant to be fast beyond
// what the fit needs.
#pragma once

// e^x; +inf above 709.78, 0 below -745.2, NaN for NaN.
double exact_exp(double x);

// The natural logarithm of x > 0 (finite); -inf for 0, NaN below.
double exact_log(double x);

// tanh(x), within a few units of 1e-16 of it.
double exact_tanh(double x);

// The standard normal density and distribution function.
double normal_density(double z);
double normal_cdf(double z);
