// One copy per user: the lock in the support folder is taken once, refused to a second
// taker while held, free again once its holder lets go, and never taken through a link.
#include "app/shell/InstanceLock.h"
#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using jorv::app::InstanceLock;

TEST(InstanceLockTest, OneHolderAtATime)
{
    jorv::test::ScopedHome home;
    const juce::File file = InstanceLock::defaultFile();
    EXPECT_EQ(file, home.home().getChildFile(".config/Jorv Studio/instance.lock"));
    {
        InstanceLock first;
        ASSERT_TRUE(first.acquire(file));
        EXPECT_TRUE(first.acquire(file)); // already held by this one
        struct stat st { };
        ASSERT_EQ(::stat(file.getFullPathName().toRawUTF8(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        InstanceLock second;
        EXPECT_FALSE(second.acquire(file));
        EXPECT_FALSE(second.held());
    }
    InstanceLock later;
    EXPECT_TRUE(later.acquire(file));
}

TEST(InstanceLockTest, ALinkInItsPlaceIsNotFollowed)
{
    jorv::test::ScopedHome home;
    const juce::File file = InstanceLock::defaultFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    const juce::File target = home.home().getChildFile("elsewhere");
    ASSERT_TRUE(target.replaceWithText("x"));
    ASSERT_EQ(::symlink(target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    InstanceLock lock;
    EXPECT_FALSE(lock.acquire(file));
    EXPECT_EQ(target.loadFileAsString(), "x");
}

} // namespace
