// Language window tests run in an English user locale, or in the one ZUNA_TEST_LANG names,
// without a display (the offscreen platform unless the caller chose one). The locale is fixed
// before Qt first reads it.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    for (const char* pszName : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANGUAGE"})
        ::unsetenv(pszName);
    const char* pszLang = std::getenv("ZUNA_TEST_LANG");
    ::setenv("LANG", pszLang != nullptr ? pszLang : "en_US.UTF-8", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Windows made outside a test's own settings folder keep theirs here, not in the user's.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
