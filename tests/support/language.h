#pragma once
// Sets the interface language for as long as it lives and restores the one before, so that a
// failed check cannot leave a test's language in force for the next one.

#include "frame/translations.h"

#include <QString>

namespace calvera::test {

class LanguageScope {
public:
    explicit LanguageScope(const QString& code) : before_(currentLanguageCode()) { setLanguage(code); }
    ~LanguageScope() { setLanguage(before_); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    QString before_;
};

}  // namespace calvera::test
