// Transport, URL parsing, reachability and proxy settings. Only the loopback
// test server and names that resolve without a query are ever used.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "host/http_transport.h"
#include "host/proxy_settings.h"
#include "host/reachability.h"
#include "host/url_parser.h"
#include "testing/http/test_http_server.h"

namespace host {
namespace {

using vq_testing::CannedResponse;

// The body, then "name: value" lines of the headers.
struct CollectingSink : HttpResponseSink {
  bool onBodyData(const char* data, std::size_t size) override {
    seen.append(data, size);
    return true;
  }
  void onHeader(const std::string& name, const std::string& value) override {
    seen += "\n" + name + ": " + value;
  }
  std::string seen;
};

HttpResult Fetch(const std::string& url, CollectingSink& sink, long idle = 30) {
  return createHttpTransport()->fetch(HttpRequest{url, nullptr, 0, idle}, sink);
}

TEST(HttpTransportTest, RedirectsStayOnHttpOnlyLastHeadersAreKeptIdleTimesOut) {
  vq_testing::TestHttpServer server;
  server.ExpectOnce("GET", "/old", CannedResponse{302, {{"Location", "/new"},
                                                        {"X-Old", "1"}}, "moved"});
  server.ExpectOnce("GET", "/new", CannedResponse{200, {{"X-New", "2"}}, "here"});
  server.ExpectOnce("GET", "/evil",
                    CannedResponse{302, {{"Location", "file:///etc/passwd"}}, ""});
  server.ExpectOnce("GET", "/slow",
                    CannedResponse{200, {}, "late", std::chrono::seconds(20)});
  CollectingSink sink;
  EXPECT_EQ("", Fetch(server.url("/old"), sink).error);
  EXPECT_EQ(0u, sink.seen.rfind("here\n", 0)) << sink.seen;
  EXPECT_NE(std::string::npos, sink.seen.find("\nX-New: 2"));
  EXPECT_EQ(std::string::npos, sink.seen.find("X-Old"));
  for (const std::string& url : {server.url("/evil"), std::string("file:///etc/passwd")}) {
    CollectingSink refused;
    EXPECT_NE("", Fetch(url, refused).error) << url;
    EXPECT_EQ("", refused.seen) << url;
  }
  const auto start = std::chrono::steady_clock::now();
  const HttpResult result = Fetch(server.url("/slow"), sink, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_TRUE(result.completed);
  EXPECT_NE("", result.error);
}

TEST(UrlParserTest, OnlyWholeAbsoluteUrlsParseAndGiveTheirHost) {
  EXPECT_EQ("[::1]", parseUrl("http://[::1]:8080/").host);
  EXPECT_EQ("h.example", parseUrl("gopher2://h.example/x").host);
  // What is parsed must be what is logged and reported.
  EXPECT_FALSE(parseUrl(std::string("http://a.example\0.evil/", 23)).parsed);
}

TEST(ReachabilityTest, LoopbackIsReachableAndNonsenseCannotBeChecked) {
  const auto reachability = createReachability();
  EXPECT_EQ(HostReachability::kReachable, reachability->check("[::1]"));
  EXPECT_EQ(HostReachability::kCannotCheck,
            reachability->check(std::string("a\0b", 3)));
}

// "<enable> <host>:<port>", "-" for a host that is absent.
std::string ReadProxy(ProxyKind kind) {
  const ProxySetting s = readProxySetting(kind);
  return std::to_string(s.enable.value_or(-1)) + " " +
         (s.host ? *s.host + ":" + std::to_string(s.port.value_or(-1)) : "-");
}

TEST(ProxySettingsTest, EachKindReadsItsOwnVariableLowerCaseFirst) {
  const char* const names[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                               "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
  for (const char* name : names) unsetenv(name);
  setenv("http_proxy", "", 1);
  EXPECT_EQ("0 -", ReadProxy(ProxyKind::kHttp));
  setenv("http_proxy", "http://web-proxy:3128", 1);
  setenv("HTTPS_PROXY", "upper:1", 1);
  EXPECT_EQ("1 upper:1", ReadProxy(ProxyKind::kHttps));
  setenv("https_proxy", "secure-proxy:8443", 1);
  setenv("all_proxy", "socks5://user:secret@socks-proxy/", 1);
  EXPECT_EQ("1 web-proxy:3128", ReadProxy(ProxyKind::kHttp));
  EXPECT_EQ("1 secure-proxy:8443", ReadProxy(ProxyKind::kHttps));
  EXPECT_EQ("1 socks-proxy:1080", ReadProxy(ProxyKind::kSocks));
  // Set but unusable: enabled without a host.
  setenv("http_proxy", "http://proxy:99999", 1);
  EXPECT_EQ("1 -", ReadProxy(ProxyKind::kHttp));
  for (const char* name : names) unsetenv(name);
}

}  // namespace
}  // namespace host
