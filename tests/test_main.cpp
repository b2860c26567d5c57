#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Some core code uses Qt facilities that expect an application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
