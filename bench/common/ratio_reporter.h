#pragma once

// Console output plus, at the end, the ratio of every "<case><ours>" benchmark to its
// "<case>_Sqlite" twin: the median of repetitions when there are several, else the one run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    /// aOurs: the suffix of our side's benchmarks ("_Layer"); aHeading: the line above the
    /// ratios; aShowTimes: each ratio is printed with both times in milliseconds.
    RatioReporter(std::string aOurs, std::string aHeading, bool aShowTimes = false)
        : m_ours(std::move(aOurs)), m_heading(std::move(aHeading)), m_showTimes(aShowTimes) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                m_times[name] = r.GetAdjustedRealTime();
                m_fromMedian.insert(name);
            } else if (r.run_type == Run::RT_Iteration && !m_fromMedian.count(name)) {
                m_times[name] = r.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%s\n", m_heading.c_str());
        for (const auto& [name, time] : m_times) {
            const auto at = name.find(m_ours);
            if (at == std::string::npos) continue;
            std::string base = name;
            base.replace(at, m_ours.size(), "_Sqlite");
            auto it = m_times.find(base);
            if (it == m_times.end() || it->second <= 0) continue;
            const std::string label = name.substr(3, at - 3);
            if (m_showTimes)
                std::printf("  %-12s %8.3f ms / %8.3f ms = %6.2f\n", label.c_str(), time, it->second, time / it->second);
            else
                std::printf("  %-28s %6.2f\n", label.c_str(), time / it->second);
        }
    }

private:
    std::string m_ours, m_heading;
    bool m_showTimes;
    std::map<std::string, double> m_times;
    std::set<std::string> m_fromMedian;
};

}  // namespace bench
