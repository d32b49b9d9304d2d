/*
 * Tests the preferences store through its JSON file in a temporary folder. Values are set with
 * awaited writes and read back at once, often by a second LocalPreferences over the same folder,
 * which stands for a restart. The other tests put a damaged file, or a file in place of the
 * folder, in the way before the store is built, and check what is kept.
 */
#include "platform/preferences/local/local_preferences.h"

#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::LocalPreferences;
using testing_support::await;

namespace {

// A failed ASSERT here returns from this helper only; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(LocalPreferences, EveryTypeSurvivesARestartWithItsType)
{
    QTemporaryDir dir;
    {
        LocalPreferences prefs(dir.path());
        await(prefs.setString("app_theme_mode", "classic"));
        // This is 2^53 + 1; stored as a double it would come back as 9007199254740992.
        await(prefs.setInt("big", 9007199254740993LL)); // beyond a double's exact range
        await(prefs.setDouble("ratio", 0.125));
        await(prefs.setBool("welcomeSeen_groups_u1", true));
        await(prefs.setStringList("saves", {"a", "", "ü"}));
        await(prefs.setStringList("empty", {}));
    }
    LocalPreferences again(dir.path());
    EXPECT_EQ(again.getString("app_theme_mode"), QString("classic"));
    EXPECT_EQ(again.getInt("big"), 9007199254740993LL);
    EXPECT_EQ(again.getDouble("ratio"), 0.125);
    EXPECT_EQ(again.getBool("welcomeSeen_groups_u1"), true);
    EXPECT_EQ(again.getStringList("saves"), QStringList({"a", "", "ü"}));
    // An empty list is a value: a missing key would give an empty optional, which does not equal
    // it.
    EXPECT_EQ(again.getStringList("empty"), QStringList());
    // Keys come back sorted, not in the order they were set.
    EXPECT_EQ(again.keys(), QStringList({"app_theme_mode", "big", "empty", "ratio", "saves", "welcomeSeen_groups_u1"}));
}

TEST(LocalPreferences, AKeyReadAsAnotherTypeAnswersNothing)
{
    QTemporaryDir dir;
    LocalPreferences prefs(dir.path());
    await(prefs.setInt("count", 3));
    EXPECT_FALSE(prefs.getString("count").has_value());
    // Not even a whole number is widened to a double.
    EXPECT_FALSE(prefs.getDouble("count").has_value());
    EXPECT_FALSE(prefs.getBool("count").has_value());
    EXPECT_TRUE(prefs.containsKey("count"));
    EXPECT_FALSE(prefs.getInt("missing").has_value());
}

TEST(LocalPreferences, RemoveAndClear)
{
    QTemporaryDir dir;
    LocalPreferences prefs(dir.path());
    await(prefs.setBool("a", true));
    await(prefs.setBool("b", false));
    await(prefs.remove("a"));
    // Removing a key that was never set is no error.
    await(prefs.remove("never-set"));
    EXPECT_FALSE(prefs.containsKey("a"));
    EXPECT_EQ(prefs.getBool("b"), false);
    await(prefs.clear());
    // Asks a new instance, so the clearing must have reached the disk.
    EXPECT_TRUE(LocalPreferences(dir.path()).keys().isEmpty());
}

TEST(LocalPreferences, AnUnreadableFileIsKeptAsideAndNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("preferences.json");
    writeFile(path, "{ this is not json");
    LocalPreferences prefs(dir.path());
    EXPECT_TRUE(prefs.keys().isEmpty());
    // Writing after the failed load is what could destroy the old content. The copy set aside must
    // still hold its exact bytes.
    await(prefs.setString("k", "v"));
    const QStringList aside = QDir(dir.path()).entryList({"preferences.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(dir.path()).filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ this is not json"));
}

TEST(LocalPreferences, MalformedEntriesAreDroppedAndTheRestKept)
{
    QTemporaryDir dir;
    // The bad entries are text for an int, numbers in a string list, and a bare number where an
    // object belongs. None of them may cost the good entry.
    writeFile(QDir(dir.path()).filePath("preferences.json"),
        R"({"good":{"type":"string","value":"x"},
            "badInt":{"type":"int","value":"twelve"},
            "badList":{"type":"stringList","value":[1,2]},
            "noType":5})");
    LocalPreferences prefs(dir.path());
    EXPECT_EQ(prefs.keys(), QStringList({"good"}));
    EXPECT_EQ(prefs.getString("good"), QString("x"));
}

TEST(LocalPreferences, AFailedWriteThrowsAndKeepsTheOldValue)
{
    QTemporaryDir dir;
    // The data folder is a file, so nothing can be saved under it.
    const QString blocked = QDir(dir.path()).filePath("blocked");
    writeFile(blocked, "x");
    LocalPreferences prefs(blocked);
    EXPECT_THROW(await(prefs.setString("k", "v")), platform::PreferencesError);
    // The value in memory must not run ahead of the file: a failed save leaves the key unset.
    EXPECT_FALSE(prefs.containsKey("k"));
}
