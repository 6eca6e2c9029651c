// The share credential comes only from the Secret Service item {"Jorv Studio share",
// "default"}: with no keyring, no item or a locked keyring SHARE gets a sentence that says
// which, and the key itself is never written to the log. The keyring cases run on a private
// session bus (tests/support/with-keyring.sh); without it they are skipped.
#include "ui/share/ShareJob.h"

#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"
#include "platform/SecretService.h"
#include "services/ai/tests/AiTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace jorv::ui {
namespace {

namespace secrets = platform::secrets;

TEST(ShareKey, EachKeyringAnswerHasItsOwnSentence)
{
    EXPECT_EQ(shareKeyRefusal(static_cast<int>(secrets::Result::ok)), "");
    std::set<juce::String> sentences;
    for (const auto r : {secrets::Result::noService, secrets::Result::notFound, secrets::Result::refused})
        sentences.insert(shareKeyRefusal(static_cast<int>(r)));
    EXPECT_EQ(sentences.size(), 3u);
    EXPECT_EQ(shareKeyRefusal(static_cast<int>(secrets::Result::timedOut)),
        shareKeyRefusal(static_cast<int>(secrets::Result::refused))); // an unanswered unlock prompt
    EXPECT_TRUE(shareKeyRefusal(static_cast<int>(secrets::Result::refused)).contains("locked"));
}

TEST(ShareKey, NoSessionBusMeansNoKeyring)
{
    ::jorv::test::ScopedHome home;
    ::jorv::test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ::jorv::test::ScopedEnv runtime("XDG_RUNTIME_DIR", home.home().getFullPathName().toStdString());
    const ShareKey key = shareKey(5000);
    EXPECT_FALSE(key.ok);
    EXPECT_TRUE(key.key.empty());
    EXPECT_EQ(key.refusal, shareKeyRefusal(static_cast<int>(secrets::Result::noService)));
}

bool onKeyring()
{
    const char* flag = std::getenv("JORV_KEYRING_TEST");
    return flag != nullptr && juce::String(flag) == "1";
}

TEST(ShareKeyOnKeyringTest, NoItemAKeyAndALockedKeyring)
{
    if (!onKeyring())
        GTEST_SKIP() << "needs tests/support/with-keyring.sh";
    ::jorv::test::ScopedHome home;
    ASSERT_EQ(secrets::unlockDefault(20000), secrets::Result::ok);
    secrets::clear(kShareKeyService, kShareKeyAccount, 20000);

    ShareKey key = shareKey(20000);
    EXPECT_FALSE(key.ok);
    EXPECT_EQ(key.refusal, shareKeyRefusal(static_cast<int>(secrets::Result::notFound)));

    const std::string secret = "share-KEYRINGTEST-0123456789";
    ASSERT_EQ(secrets::store(kShareKeyService, kShareKeyAccount, "Jorv Studio share key", secret, 20000),
        secrets::Result::ok);
    key = shareKey(20000);
    EXPECT_TRUE(key.ok);
    EXPECT_EQ(key.key, secret);
    EXPECT_EQ(key.refusal, "");

    ASSERT_EQ(secrets::lockDefault(20000), secrets::Result::ok);
    key = shareKey(3000);
    EXPECT_FALSE(key.ok);
    EXPECT_TRUE(key.key.empty());
    EXPECT_EQ(key.refusal, shareKeyRefusal(static_cast<int>(secrets::Result::refused)));
    EXPECT_FALSE(diag::readAll().contains(juce::String(secret)));
}

} // namespace
} // namespace jorv::ui
