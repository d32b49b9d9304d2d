// Common main of every test binary: an offscreen QApplication and a
// temporary data folder, so no test touches the user's real data.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataDir;
    if (!dataDir.isValid()) {
        fprintf(stderr, "cannot create a temporary data folder\n");
        return 1;
    }
    qputenv("ORVELLO_DATA_DIR", dataDir.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
