// Eigen for the DNA model, in the one configuration the model's results are
// defined with: no vector code (Eigen's vectorised reductions sum in an order
// that depends on the processor's vector width) and no threads (a split of a
// product that depends on the thread count). Every reduction then runs in one
// fixed scalar order, and the build's -ffp-contract=off keeps each operation
// a single rounded one. Only the MPL-2.0 parts of Eigen may be used.
// Include this, never Eigen's headers directly, and only from .cc files.
#pragma once

#if defined(EIGEN_WORLD_VERSION)
#error "Eigen was included before dna_model/eigen_fixed_order.h"
#endif
#define EIGEN_DONT_VECTORIZE
#define EIGEN_DONT_PARALLELIZE
#define EIGEN_MPL2_ONLY

#include <Eigen/Core>
#include <unsupported/Eigen/LevenbergMarquardt>
