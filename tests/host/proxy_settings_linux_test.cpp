#include "host/proxy_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace host {
namespace {

// Clears every proxy variable for the test and puts the old values back.
class ProxyEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value)
                             : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }

  const std::vector<const char*> kNames = {"http_proxy",  "HTTP_PROXY",
                                           "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",   "ALL_PROXY"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(ProxyEnvironmentTest, UnsetOrEmptyVariableIsSwitchedOff) {
  ProxySetting setting = readProxySetting(ProxyKind::kHttp);
  ASSERT_TRUE(setting.enable.has_value());
  EXPECT_EQ(0, *setting.enable);
  EXPECT_FALSE(setting.host.has_value());

  setenv("http_proxy", "", 1);
  EXPECT_EQ(0, *readProxySetting(ProxyKind::kHttp).enable);
}

TEST_F(ProxyEnvironmentTest, EachKindReadsItsOwnVariable) {
  setenv("http_proxy", "http://web-proxy:3128", 1);
  setenv("https_proxy", "secure-proxy:8443", 1);
  setenv("all_proxy", "socks5://user:secret@socks-proxy/", 1);

  const ProxySetting http = readProxySetting(ProxyKind::kHttp);
  EXPECT_EQ(1, *http.enable);
  EXPECT_EQ("web-proxy", *http.host);
  EXPECT_EQ(3128, *http.port);

  const ProxySetting https = readProxySetting(ProxyKind::kHttps);
  EXPECT_EQ("secure-proxy", *https.host);
  EXPECT_EQ(8443, *https.port);

  const ProxySetting socks = readProxySetting(ProxyKind::kSocks);
  EXPECT_EQ("socks-proxy", *socks.host);
  EXPECT_EQ(1080, *socks.port) << "no port written: the usual proxy port";
}

TEST_F(ProxyEnvironmentTest, LowerCaseNameWinsOverUpperCase) {
  setenv("HTTPS_PROXY", "upper:1", 1);
  EXPECT_EQ("upper", *readProxySetting(ProxyKind::kHttps).host);
  setenv("https_proxy", "lower:2", 1);
  EXPECT_EQ("lower", *readProxySetting(ProxyKind::kHttps).host);
}

TEST_F(ProxyEnvironmentTest, TextWithoutHostIsEnabledWithoutHost) {
  setenv("http_proxy", "http://", 1);
  ProxySetting setting = readProxySetting(ProxyKind::kHttp);
  EXPECT_EQ(1, *setting.enable);
  EXPECT_FALSE(setting.host.has_value());

  setenv("http_proxy", "http://proxy:99999", 1);
  setting = readProxySetting(ProxyKind::kHttp);
  EXPECT_EQ(1, *setting.enable);
  EXPECT_FALSE(setting.host.has_value()) << "port out of range: no parse";
}

}  // namespace
}  // namespace host
