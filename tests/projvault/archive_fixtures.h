#pragma once
// Where the archives of make_archives.py lie, for the projvault tests.

#include <QString>

#include <string>

inline QString archiveFixtures() { return qEnvironmentVariable("LQX_FIXTURES") + QStringLiteral("/projvault"); }

inline QString archiveFixture(const QString &name)
{
    return archiveFixtures() + QLatin1Char('/') + name + QStringLiteral(".lqxocr");
}

inline QString fromUtf8(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
