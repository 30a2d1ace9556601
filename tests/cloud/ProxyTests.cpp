// Every HTTP request of the program goes through the proxy the *_proxy variables name, as the
// desktop's proxy settings would: the network access manager's (Dropbox requests, the version
// check) and the transfer threads' own connections. The addresses are of hosts that do not
// exist: only the proxy can answer.
#include "LocalProxy.h"

#include "HttpTransfer.h"
#include "NetworkModule.h"
#include "TestSupport.h"
#include "VersionFetcher.h"

#include <QFile>
#include <QObject>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The *_proxy variables of one test, the system's proxy configuration taken as the program's
// entry takes it.
class ProxyEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kNames) {
            saved_.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                          : std::nullopt);
            qunsetenv(name);
        }
        NetworkModule::useSystemProxyConfiguration();
    }
    void TearDown() override
    {
        for (qsizetype i = 0; i < saved_.size(); ++i) {
            if (saved_.at(i))
                qputenv(kNames[i], *saved_.at(i));
            else
                qunsetenv(kNames[i]);
        }
    }

    static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "no_proxy",
                                             "HTTP_PROXY", "HTTPS_PROXY", "all_proxy"};
    QList<std::optional<QByteArray>> saved_;
    LocalProxy proxy_{"<version>9.9</version>"};
};

TEST_F(ProxyEnvironment, theVersionCheckAsksTheProxyForTheDocument)
{
    ASSERT_TRUE(proxy_.isListening());
    qputenv("http_proxy", proxy_.address());
    NetworkVersionFetcher fetcher;
    QObject context;
    std::optional<VersionFetcher::Reply> reply;
    fetcher.get(QUrl("http://version.cardexo.invalid/Cardexo.xml"), &context,
                [&reply](const VersionFetcher::Reply& r) { reply = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return reply.has_value(); }, 20000));
    EXPECT_FALSE(reply->failed) << reply->errorText.toStdString();
    EXPECT_EQ(reply->body, "<version>9.9</version>");
    EXPECT_EQ(proxy_.requestLines(),
              QStringList{"GET http://version.cardexo.invalid/Cardexo.xml HTTP/1.1"});
}

// The transfer threads tunnel through the proxy of the address's scheme.
struct TransferCase {
    const char* name;
    const char* url;
    const char* variable; // the one that names the proxy; the other names none that answers
    const char* tunnel;
    bool arrives; // the proxy cannot speak TLS: an https transfer stops after the tunnel
};

void PrintTo(const TransferCase& c, std::ostream* out)
{
    *out << c.url;
}

class TransferThroughProxy : public ProxyEnvironment,
                             public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferThroughProxy, tunnelsThroughTheProxyOfItsScheme)
{
    ASSERT_TRUE(proxy_.isListening());
    const bool https = QByteArray(GetParam().variable) == "https_proxy";
    qputenv(GetParam().variable, proxy_.address());
    qputenv(https ? "http_proxy" : "https_proxy", "http://127.0.0.1:9"); // nothing listens there

    const QString target = testsupport::homeFolder() + QStringLiteral("/download");
    HttpTransferClient client;
    std::optional<HttpTransfer::Outcome> outcome;
    HttpTransfer* transfer = client.start(QUrl(QString::fromLatin1(GetParam().url)),
                                          {{"Dropbox-API-Arg", "{}"}}, target);
    QObject::connect(transfer, &HttpTransfer::finished,
                     [&outcome](const HttpTransfer::Outcome& o) { outcome = o; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }, 30000));

    ASSERT_FALSE(proxy_.requestLines().isEmpty()) << outcome->error.toStdString();
    EXPECT_EQ(proxy_.requestLines().first(), QString::fromLatin1(GetParam().tunnel));
    EXPECT_EQ(outcome->saved(), GetParam().arrives) << outcome->error.toStdString();
    if (GetParam().arrives) {
        EXPECT_EQ(proxy_.requestLines().value(1), "POST /2/files/download HTTP/1.1");
        EXPECT_EQ(testsupport::readFile(target), "<version>9.9</version>");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, TransferThroughProxy,
    ::testing::Values(TransferCase{"http", "http://content.cardexo.invalid/2/files/download",
                                   "http_proxy", "CONNECT content.cardexo.invalid:80 HTTP/1.1",
                                   true},
                      TransferCase{"https", "https://content.cardexo.invalid/2/files/download",
                                   "https_proxy", "CONNECT content.cardexo.invalid:443 HTTP/1.1",
                                   false}),
    [](const ::testing::TestParamInfo<TransferCase>& info) { return info.param.name; });

} // namespace
