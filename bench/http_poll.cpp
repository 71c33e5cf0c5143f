// bench-libs: pufkin_engine_net
// What the HTTP client costs a frame: a frame's poll with no request, and with 8 or 32 requests
// in flight to a loopback port that accepts the connections and never answers (the chat's polls
// and a few clip downloads waiting on a slow server).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/net/http_client.h"

namespace {

// A listening socket nobody accepts from: the kernel completes the connections, the requests sit.
struct SilentPort {
  SilentPort() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 128);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~SilentPort() { ::close(fd); }
  int fd = -1;
  uint16_t port = 0;
};

void BM_FramePollWithRequestsInFlight(benchmark::State& state) {
  SilentPort silent;
  pk::World world;
  pk::HttpClient& http = pk::HttpClient::Of(world);
  std::vector<pk::HttpRequest> requests;
  for (int i = 0; i < state.range(0); ++i)
    requests.push_back(http.Get("http://127.0.0.1:" + std::to_string(silent.port) + "/Chat/getChat.php?n=" +
                                std::to_string(i)));
  for (int i = 0; i < 10; ++i) http.Poll();  // connected and sent
  for (auto _ : state) http.Poll();
  state.counters["inFlight"] = static_cast<double>(http.activeCount());
}
BENCHMARK(BM_FramePollWithRequestsInFlight)->Arg(0)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
