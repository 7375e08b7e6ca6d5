// The program, run by hand.
#include "Keys.h"
#include "RawServer.h"
#include "ReportFile.h"
#include "SenderUpload.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace BreakpadLinux;
namespace fs = std::filesystem;

namespace {

class Sender : public testing::Test {
protected:
    Sender()
    {
        char pattern[] = "/tmp/fallcatch-sender-XXXXXX";
        mFolder = mkdtemp(pattern);
    }
    ~Sender() override { fs::remove_all(mFolder); }

    // Returns what the program ended with; its output is in mOutput.
    int Run(const std::string& arguments, const std::string& program = SENDER_PROGRAM)
    {
        const std::string output = mFolder + "/output";
        const int status = std::system((program + " " + arguments + " >" + output + " 2>&1").c_str());
        std::ifstream file(output);
        mOutput.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Report(const std::string& url, const std::map<std::string, std::string>& more = {}) const
    {
        std::string text = kReportHeader;
        AppendPair(text, kProduct, "App");
        AppendPair(text, kUrl, url);
        for (const auto& pair : more) {
            AppendPair(text, pair.first, pair.second);
        }
        const std::string path = mFolder + "/1-2-3.report";
        std::ofstream(path) << text << kReportEnd;
        return path;
    }

    void Dump() const { std::ofstream(mFolder + "/1-2-3.dmp") << "MDMP"; }

    std::string mFolder;
    std::string mOutput;
};

} // namespace

TEST_F(Sender, TellsHowItIsUsed)
{
    for (const char* option : { "--help", "-h" }) {
        EXPECT_EQ(Run(option), 0);
        EXPECT_EQ(mOutput.rfind("usage: fallcatch_sender", 0), 0U);
    }
    for (const char* wrong : { "", "--unknown", "--product App", "--unknown App /tmp" }) {
        EXPECT_EQ(Run(wrong), 2) << wrong;
        EXPECT_EQ(mOutput.rfind("usage: fallcatch_sender", 0), 0U);
    }
}

TEST_F(Sender, AFileThatIsNoReportIsLeftAlone)
{
    const std::string path = mFolder + "/half.report";
    std::ofstream(path) << kReportHeader;
    EXPECT_EQ(Run(path), 1);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(Run("--product App " + mFolder), 0);
    EXPECT_TRUE(fs::exists(path));
}

// So it is when a sender was ended between the two removals.
TEST_F(Sender, AReportWithoutItsDumpCountsAsSent)
{
    const std::string path = Report("http://127.0.0.1:1/");
    EXPECT_EQ(Run(path), 0);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(Sender, ReportAndDumpStayWhenTheAddressIsNone)
{
    const std::string path = Report("nonsense");
    Dump();
    EXPECT_EQ(Run(path), 1);
    EXPECT_NE(mOutput.find("1-2-3: kept, not a URL: nonsense"), std::string::npos) << mOutput;
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::exists(mFolder + "/1-2-3.dmp"));
}

TEST_F(Sender, KeepsWhatItRemembersBesideAReportThatNamesNoFolder)
{
    const std::string path = Report("http://127.0.0.1:1/");
    Dump();
    EXPECT_EQ(Run(path), 1);
    EXPECT_TRUE(fs::exists(mFolder + "/uploads.log"));
    EXPECT_TRUE(fs::exists(mFolder + "/ClientID"));
}

// Whoever can write a report could otherwise have the sender write where he likes.
TEST_F(Sender, AReportDoesNotSayWhereTheStateLies)
{
    fs::create_directory(mFolder + "/elsewhere");
    std::string text = kReportHeader;
    AppendPair(text, kUrl, "http://127.0.0.1:1/");
    AppendPair(text, "FallcatchStateFolder", mFolder + "/elsewhere");
    std::ofstream(mFolder + "/1-2-3.report") << text << kReportEnd;
    Dump();
    EXPECT_EQ(Run(mFolder + "/1-2-3.report"), 1);
    EXPECT_TRUE(fs::is_empty(mFolder + "/elsewhere"));
}

TEST_F(Sender, TheStateLiesWhereTheCommandLineSays)
{
    fs::create_directory(mFolder + "/state");
    const std::string path = Report("http://127.0.0.1:1/");
    Dump();
    EXPECT_EQ(Run("--state " + mFolder + "/state " + path), 1);
    EXPECT_TRUE(fs::exists(mFolder + "/state/uploads.log"));
    EXPECT_FALSE(fs::exists(mFolder + "/uploads.log"));
}

TEST_F(Sender, AFolderThatOthersMayWriteSendsNothing)
{
    const std::string path = Report("http://127.0.0.1:1/");
    Dump();
    fs::permissions(mFolder, fs::perms(0777));
    EXPECT_EQ(Run(path), 1);
    EXPECT_NE(mOutput.find("lies in a folder that can be written by others"), std::string::npos) << mOutput;
    EXPECT_FALSE(fs::exists(mFolder + "/uploads.log"));
}

TEST_F(Sender, CredentialsOfAUrlThatIsNoneAreNotTold)
{
    const std::string path = Report("ht!tp://user:se?cret@ho st/submit?key=hidden");
    Dump();
    EXPECT_EQ(Run(path), 1);
    EXPECT_NE(mOutput.find("not a URL: ho st/submit\n"), std::string::npos) << mOutput;
    std::ifstream file(mFolder + "/uploads.log");
    const std::string log { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    EXPECT_EQ((mOutput + log).find("cret"), std::string::npos);
    EXPECT_EQ((mOutput + log).find("hidden"), std::string::npos);
}

TEST_F(Sender, AnotherThatIsAtWorkIsNotWaitedFor)
{
    const std::string path = Report("http://127.0.0.1:1/");
    Dump();
    const int lock = open(mFolder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    EXPECT_EQ(Run(path), 1);
    close(lock);
    EXPECT_NE(mOutput.find("left to another one that is at work"), std::string::npos) << mOutput;
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(Sender, NoKeysOfEncryptedExchangesAreWritten)
{
    const std::string path = Report("https://127.0.0.1:1/");
    Dump();
    setenv("SSLKEYLOGFILE", (mFolder + "/keys").c_str(), 1);
    EXPECT_EQ(Run(path), 1);
    unsetenv("SSLKEYLOGFILE");
    EXPECT_FALSE(fs::exists(mFolder + "/keys"));
}

// With a server of the system's own openssl, whose certificate nobody knows.
TEST_F(Sender, WhatIsWrongWithACertificateIsTold)
{
    const std::string key = mFolder + "/key.pem";
    const std::string certificate = mFolder + "/certificate.pem";
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
                             "subjectAltName=IP:127.0.0.1 -keyout "
        + key + " -out " + certificate + " 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
        GTEST_SKIP() << "there is no openssl";
    }
    // A free port; the server waits for a connection, answers nothing of use and goes on.
    int port = 0;
    pid_t server = 0;
    for (int tries = 0; tries < 5 && port == 0; ++tries) {
        const int candidate = 20000 + static_cast<int>(getpid() * 7 + tries) % 20000;
        server = fork();
        if (server == 0) {
            const std::string text = "127.0.0.1:" + std::to_string(candidate);
            const std::string command = "exec openssl s_server -quiet -www -accept " + text + " -key " + key
                + " -cert " + certificate + " >/dev/null 2>&1";
            execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        int status = 0;
        port = waitpid(server, &status, WNOHANG) == 0 ? candidate : 0;
    }
    ASSERT_NE(port, 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/submit";
    setenv("FALLCATCH_SENDER_TIMEOUT", "1", 1);
    for (const char* variable : { "CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR" }) {
        unsetenv(variable); // of whoever runs the tests
    }
    Dump();
    EXPECT_EQ(Run(Report(url)), 1);
    EXPECT_NE(mOutput.find("self-signed certificate"), std::string::npos) << mOutput;
    for (const char* variable : { "SSL_CERT_FILE", "CURL_CA_BUNDLE" }) {
        setenv(variable, certificate.c_str(), 1);
        Run(Report(url));
        EXPECT_EQ(mOutput.find("certificate"), std::string::npos) << variable << ": " << mOutput;
        unsetenv(variable);
    }
    // As the system's own folder of certificates: each under the hash of its name.
    const std::string folder = mFolder + "/certificates";
    fs::create_directory(folder);
    setenv("SSL_CERT_DIR", folder.c_str(), 1);
    EXPECT_EQ(Run(Report(url)), 1);
    EXPECT_NE(mOutput.find("self-signed certificate"), std::string::npos) << mOutput;
    fs::copy_file(certificate, folder + "/certificate.pem");
    ASSERT_EQ(std::system(("openssl rehash '" + folder + "'").c_str()), 0);
    Run(Report(url));
    EXPECT_EQ(mOutput.find("certificate"), std::string::npos) << mOutput;
    unsetenv("SSL_CERT_DIR");
    Run(Report(url, { { kCaFile, certificate } }));
    EXPECT_EQ(mOutput.find("certificate"), std::string::npos) << mOutput;
    unsetenv("FALLCATCH_SENDER_TIMEOUT");
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

// Whoever starts a program with more rights than his own could otherwise lead its posts through a place of his.
TEST_F(Sender, WithRaisedRightsTheEnvironmentIsNotListenedTo)
{
    if (getuid() != 0) {
        GTEST_SKIP() << "only root can make a program with another user's rights";
    }
    constexpr uid_t nobody = 65534;
    const std::string copy = mFolder + "/sender";
    fs::copy_file(SENDER_PROGRAM, copy);
    const std::string path = Report("http://127.0.0.1:1/submit");
    Dump();
    for (const std::string& file : { copy, path, mFolder + "/1-2-3.dmp", mFolder }) {
        ASSERT_EQ(chown(file.c_str(), nobody, nobody), 0);
    }
    const RawServer proxy({ Behaviour::Before::readAll, "HTTP/1.1 500 Oh\r\nContent-Length: 0\r\n\r\n" });
    setenv("http_proxy", proxy.Url().c_str(), 1);
    unsetenv("no_proxy");
    const std::string as = "setpriv --reuid 65534 --regid 65534 --clear-groups ";
    EXPECT_EQ(Run(path, as + copy), 1);
    EXPECT_EQ(proxy.Connections(), 1) << mOutput << "the user's own proxy is used";
    ASSERT_EQ(chmod(copy.c_str(), S_ISUID | 0755), 0);
    EXPECT_EQ(Run(path, copy), 1);
    unsetenv("http_proxy");
    EXPECT_EQ(proxy.Connections(), 1) << mOutput;
    EXPECT_NE(mOutput.find("1-2-3: kept, Couldn't connect"), std::string::npos) << mOutput;
}

TEST(SenderSeconds, AreBetweenOneAndADay)
{
    EXPECT_EQ(SecondsFrom(nullptr, 60), 60);
    for (const char* odd : { "", "0", "-1", "soon" }) {
        EXPECT_EQ(SecondsFrom(odd, 60), 60) << odd;
    }
    EXPECT_EQ(SecondsFrom("5", 60), 5);
    // Beyond the range of the clock a server would be given up at once.
    EXPECT_EQ(SecondsFrom("9223372036854775807", 60), 24 * 60 * 60);
    EXPECT_EQ(SecondsFrom("99999999999999999999999", 60), 24 * 60 * 60);
}

TEST(SenderPlaces, AreSchemeHostAndPort)
{
    EXPECT_EQ(PlaceOf("http://Host/submit?key=1"), "http://host:80");
    EXPECT_EQ(PlaceOf("https://user:pass@host/x"), "https://host:443");
    EXPECT_EQ(PlaceOf("http://127.0.0.1:8080/"), "http://127.0.0.1:8080");
    EXPECT_EQ(PlaceOf("file:///etc/passwd"), "");
    EXPECT_EQ(PlaceOf("nonsense"), "");
    EXPECT_EQ(PlaceOf(""), "");
}

TEST_F(Sender, OfAFolderThatIsNotThereNothingIsSent)
{
    EXPECT_EQ(Run("--product App " + mFolder + "/none"), 0);
}

TEST_F(Sender, ADumpThatVanishedIsToldAndNothingIsPosted)
{
    Submission submission;
    submission.url = "http://127.0.0.1:1/";
    submission.dump = mFolder + "/none.dmp";
    const Answer answer = Upload(submission);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.error, "the dump cannot be read");
}
