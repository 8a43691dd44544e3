/*
 * Builds a job's in-values from a request's link arguments, one slot per argument position, so
 * that Arg can later read each one by its declared type.
 */
#include "sim/engine/job.h"

#include "sim/internal.h"

namespace vantel::sim {

std::vector<InValue> InValues(std::span<const LinkArg> args) {
    std::vector<InValue> in(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const LinkArg& a = args[i];
        if (a.out) continue;
        VisitArg(a, [&]<class T>(const T& v) {
            // Every integral value is widened to int64, which is the only numeric form Arg reads.
            if constexpr (std::is_integral_v<T>) in[i].emplace<std::int64_t>(static_cast<std::int64_t>(v));
            else if constexpr (!std::is_same_v<T, CFileTime> && !std::is_same_v<T, DWordArray>) in[i].emplace<T>(v);
        });
    }
    return in;
}

}  // namespace vantel::sim
