#pragma once
// A console reporter that keeps every repetition's time, so that a bench can
// print its own comparison of medians after the runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times_[r.run_name.function_name].push_back(r.GetAdjustedRealTime() *
                                                           (r.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0));
        ConsoleReporter::ReportRuns(runs);
    }
    // The median of a benchmark's repetitions, in ns (0 when it did not run).
    double ns(const std::string& name) const {
        auto it = times_.find(name);
        if (it == times_.end() || it->second.empty()) return 0;
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> times_;
};
