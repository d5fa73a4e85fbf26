// The FTS5 side of the quick-search session memory measurement (quick_search_bench.cpp), as a
// program of its own that loads nothing but SQLite and the C++ library: what a program built
// on FTS5 alone needs to answer the session's questions. dossara_quick_search_bench starts it
// with the FTS5 database, the session's queries and the statements its FTS5 side prepares
// (one per line, "<role>\t<sql>": "unranked" once, "first" per index in our controller's
// order), and reads one line back:
// "<anonymous bytes at start> <peak anonymous bytes> <peak resident bytes> <branches answered>".
//
// The database is opened read-only with mmap_size 256 MB, as the table layer maps its files;
// every statement is prepared before the queries run. An unranked query steps the union
// statement and reads each branch's title; a ranked one takes the first 100 matches of each
// index by rowid with their hit counts, titles and whether the branch is kept (its title,
// and for a title match its View's record, exist; one statement per index), sorts each list
// by hits and walks the lists in order, keeping each branch kept and not kept yet, up to
// 100: the same questions the in-process FTS5 side answers.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kRankTop = 100;

/// A "Vm...:"/"Rss...:" line of /proc/self/status in bytes.
long long statusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::stoll(line.substr(n)) * 1024;
    return 0;
}

/// Resident minus shared pages (/proc/self/statm): heap and stacks.
long long anonymousBytes() {
    std::ifstream in("/proc/self/statm");
    long long size = 0, resident = 0, shared = 0;
    in >> size >> resident >> shared;
    return (resident - shared) * sysconf(_SC_PAGESIZE);
}

void hitsFunction(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int, sqlite3_value**) {
    int count = 0;
    if (api->xInstCount(fts, &count) != SQLITE_OK) {
        sqlite3_result_error(context, "hits: no instance count", -1);
        return;
    }
    sqlite3_result_int(context, count);
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "fts5 session: %s\n", what.c_str());
    std::exit(2);
}

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        fail(std::string(sqlite3_errmsg(db)) + " (" + sql + ")");
    return st;
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
}

std::vector<std::string> split(const std::string& line, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, by)) parts.push_back(part);
    if (!line.empty() && line.back() == by) parts.emplace_back();
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) fail("usage: fts5_search_session <fts5 database> <queries> <statements>");
    const long long start = anonymousBytes();
    std::atomic<bool> stop{false};
    std::atomic<long long> peak{start};
    std::thread sampler([&] {
        while (!stop.load()) {
            peak = std::max(peak.load(), anonymousBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) fail("cannot open the database");
    exec(db, "PRAGMA mmap_size=268435456");
    {
        fts5_api* api = nullptr;
        sqlite3_stmt* st = prepare(db, "SELECT fts5(?1)");
        sqlite3_bind_pointer(st, 1, reinterpret_cast<void*>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(st);
        sqlite3_finalize(st);
        if (!api || api->xCreateFunction(api, "hits", nullptr, hitsFunction, nullptr) != SQLITE_OK) fail("no FTS5 API");
    }

    std::ifstream statements(argv[3]);
    sqlite3_stmt* unranked = nullptr;
    std::vector<sqlite3_stmt*> firstByRowid;
    sqlite3_stmt* begin = prepare(db, "BEGIN");
    sqlite3_stmt* commit = prepare(db, "COMMIT");
    for (std::string line; std::getline(statements, line);) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string role = line.substr(0, tab);
        sqlite3_stmt* st = prepare(db, line.substr(tab + 1));
        if (role == "unranked") unranked = st;
        else if (role == "first") firstByRowid.push_back(st);
        else fail("unknown statement " + role);
    }
    if (!unranked) fail("statements missing");

    std::ifstream queries(argv[2]);
    std::string line;
    std::getline(queries, line);
    std::vector<int> order;
    for (const std::string& i : split(line, ' '))
        if (!i.empty()) order.push_back(std::stoi(i));
    if (order.size() != firstByRowid.size()) fail("the searcher order does not match the statements");

    long long answered = 0;
    long long titleBytes = 0;
    struct Scored {
        long long node;
        int score;
        bool kept;
    };
    std::vector<Scored> list;
    std::set<long long> listed;
    while (std::getline(queries, line)) {
        const std::vector<std::string> p = split(line, '\t');
        if (p.size() < 4 || p[2].empty()) continue;
        const std::string& match = p[2];
        if (p[3] != "1") {
            sqlite3_bind_text(unranked, 1, match.data(), int(match.size()), SQLITE_STATIC);
            while (sqlite3_step(unranked) == SQLITE_ROW) {
                titleBytes += sqlite3_column_bytes(unranked, 1);  // the title read, as a list shows it
                ++answered;
            }
            sqlite3_reset(unranked);
            continue;
        }
        sqlite3_step(begin);
        sqlite3_reset(begin);
        listed.clear();
        int kept = 0;
        for (std::size_t i = 0; i < order.size() && kept < kRankTop; ++i) {
            sqlite3_stmt* st = firstByRowid[i];
            sqlite3_bind_text(st, 1, match.data(), int(match.size()), SQLITE_STATIC);
            list.clear();
            while (sqlite3_step(st) == SQLITE_ROW) {
                titleBytes += sqlite3_column_bytes(st, 2);
                list.push_back({sqlite3_column_int64(st, 0), std::min(sqlite3_column_int(st, 1), 0xFFFF), sqlite3_column_int(st, 3) != 0});
            }
            sqlite3_reset(st);
            std::stable_sort(list.begin(), list.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
            for (const Scored& s : list) {
                if (kept >= kRankTop) break;
                if (!s.kept || listed.count(s.node)) continue;
                listed.insert(s.node);
                ++kept;
            }
        }
        sqlite3_step(commit);
        sqlite3_reset(commit);
        answered += kept;
    }
    stop = true;
    sampler.join();
    peak = std::max(peak.load(), anonymousBytes());
    std::printf("%lld %lld %lld %lld\n", start, peak.load(), statusBytes("VmHWM:"), answered);
    std::fprintf(stderr, "fts5 alone: %lld branches answered, %lld bytes of titles\n", answered, titleBytes);
    for (sqlite3_stmt* st : firstByRowid) sqlite3_finalize(st);
    sqlite3_finalize(unranked);
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
    sqlite3_close(db);
    return 0;
}
