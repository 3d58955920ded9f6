// The ranking service at size: 100 000 machines' latest total scores (with every tenth report
// flagged, as battery runs and unverified ones are) in each of the stand-in's stores, an SQLite
// file and a private PostgreSQL cluster. Times one rank query as the route answers it (decipher
// the id and score, count the trusted scores above and below, take out the machine's own,
// encipher the answer) and one ranking page. The goal is 20 ms or less per rank query at the
// median on either store. Run: build/bench/bench/RankQueryBench
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "base/Base64.h"
#include "base/ReportCipher.h"
#include "net/FormEncoding.h"
#include "support/PostgresCluster.h"
#include "webservice/RankRoutes.h"
#include "webservice/ScoreRules.h"
#include "webservice/WebServiceStore.h"

namespace {

using namespace tessel;
using namespace tessel::webservice;

constexpr const char* kKey = "9C03B1E7A25F4D6E81B7C4A05D3E92F6";
constexpr int kMachines = 100'000;

std::string Encipher(const std::string& text) {
    return Base64Encode(*ReportEncrypt(text, kKey));
}

// Totals spread like a market's machines: most in the middle, a long tail of fast ones.
void Fill(WebServiceStore& store) {
    std::mt19937 random(25);
    std::lognormal_distribution<double> totals(std::log(60'000.0), 0.5);
    for (int machine = 1; machine <= kMachines; ++machine) {
        ScoreReport report;
        report.macid = std::to_string(100'000'000 + machine);
        report.type = 3;
        report.total = static_cast<std::int64_t>(totals(random)) + 1;
        report.processor = report.total / 3;
        report.graphics = report.total / 3;
        report.memory = report.total / 6;
        report.disk = report.total / 6;
        report.cpu = "Processor model " + std::to_string(machine % 60);
        report.videoAdapter = "Graphics " + std::to_string(machine % 25);
        report.memoryText = "16 GB";
        ScoreEnvironment environment;
        environment.cpuModel = report.cpu;
        environment.cores = 8;
        environment.memoryMb = 16384;
        environment.power = machine % 10 == 0 ? "battery" : "ac";
        report.environment = environment;
        store.AddScore(report, report.total, JudgeScore(report, {}));
    }
}

struct Ranking {
    std::unique_ptr<WebServiceStore> store;
    std::unique_ptr<RouteContext> context;
    RouteTable routes;
};

// Opens and fills the store at `location` once; the fill is not timed.
std::unique_ptr<Ranking> Prepare(const std::string& location) {
    auto ranking = std::make_unique<Ranking>();
    ranking->store = WebServiceStore::OpenLocation(location);
    if (!ranking->store) return nullptr;
    ranking->context = std::make_unique<RouteContext>(RouteContext{*ranking->store, kKey, {}});
    RegisterRankRoutes(ranking->routes, *ranking->context);
    const auto started = std::chrono::steady_clock::now();
    Fill(*ranking->store);
    std::fprintf(stderr, "filled %d reports into %s in %.1f s\n", kMachines,
                 location.starts_with("postgresql") ? "PostgreSQL" : "SQLite",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return ranking;
}

Ranking* SqliteRanking() {
    // The file goes when the bench ends, after the store that has it open (made before it).
    struct File {
        std::string path = std::filesystem::temp_directory_path() / "tessel-rank-bench.db";
        File() { Remove(); }
        ~File() { Remove(); }
        File(const File&) = delete;
        File& operator=(const File&) = delete;
        void Remove() const {
            std::error_code error;
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix, error);
        }
    };
    static const File file;
    static const std::unique_ptr<Ranking> ranking = Prepare(file.path);
    return ranking.get();
}

test::PostgresCluster& Cluster() {
    static test::PostgresCluster cluster;
    return cluster;
}

Ranking* PostgresRanking(std::string& problem) {
    static std::string startProblem;
    static const std::unique_ptr<Ranking> ranking = []() -> std::unique_ptr<Ranking> {
        startProblem = Cluster().Start();
        if (!startProblem.empty()) return nullptr;
        auto prepared = Prepare(Cluster().Address());
        // The statistics autovacuum would gather after such a fill.
        std::unique_ptr<PGconn, void (*)(PGconn*)> connection(PQconnectdb(Cluster().Address().c_str()), PQfinish);
        PQclear(PQexec(connection.get(), "VACUUM ANALYZE scores"));
        return prepared;
    }();
    problem = startProblem;
    return ranking.get();
}

void RankQueries(benchmark::State& state, Ranking* ranking) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> scores(20'000, 200'000);
    std::uniform_int_distribution<int> machines(1, kMachines);
    std::int64_t answered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WebRequest request;
        request.method = "GET";
        request.path = kRankQueryPath;
        request.query = "id=" + UrlEncode(Encipher(std::to_string(100'000'000 + machines(random)))) +
                        "&version=1.0.0.1&type=3&score=" + UrlEncode(Encipher(std::to_string(scores(random))));
        state.ResumeTiming();
        const auto response = ranking->routes.Answer(request);
        answered += response.status == 200 ? 1 : 0;
    }
    if (answered != static_cast<std::int64_t>(state.iterations())) state.SkipWithError("a rank query failed");
}

void RankingPage(benchmark::State& state, Ranking* ranking) {
    const std::string query = "id=" + UrlEncode(Encipher("100000042")) + "&version=1.0.0.1&type=3";
    for (auto _ : state) {
        WebRequest request;
        request.method = "GET";
        request.path = kRankingPagePath;
        request.query = query;
        benchmark::DoNotOptimize(ranking->routes.Answer(request));
    }
}

void BM_RankQuerySqlite(benchmark::State& state) {
    Ranking* ranking = SqliteRanking();
    if (ranking == nullptr) return state.SkipWithError("cannot open the SQLite store");
    RankQueries(state, ranking);
}

void BM_RankQueryPostgres(benchmark::State& state) {
    std::string problem;
    Ranking* ranking = PostgresRanking(problem);
    if (ranking == nullptr) return state.SkipWithError(problem.empty() ? "cannot open the store" : problem.c_str());
    RankQueries(state, ranking);
}

void BM_RankingPageSqlite(benchmark::State& state) {
    Ranking* ranking = SqliteRanking();
    if (ranking == nullptr) return state.SkipWithError("cannot open the SQLite store");
    RankingPage(state, ranking);
}

void BM_RankingPagePostgres(benchmark::State& state) {
    std::string problem;
    Ranking* ranking = PostgresRanking(problem);
    if (ranking == nullptr) return state.SkipWithError(problem.empty() ? "cannot open the store" : problem.c_str());
    RankingPage(state, ranking);
}

BENCHMARK(BM_RankQuerySqlite)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RankQueryPostgres)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RankingPageSqlite)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RankingPagePostgres)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
