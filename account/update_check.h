#pragma once
// The update check: two seconds after a windowed start the maker's web host is asked for the newest
// published version; a newer one that the user has not chosen to skip is announced in a box that
// offers the download page, skipping that version, or later.
//
// The request runs on a pool thread with short time-outs and never blocks the GUI thread; the box
// is shown on the GUI thread. The update host (setting "web/updateHost") must be https, or http on a
// loopback host; a placeholder sends nothing.

#include <QFuture>
#include <QSettings>

#include <string>

class UpdateInfo
{
public:
    explicit UpdateInfo(double localVersion);

    // Records a published version newer than the running one; returns hasNewVersion (true).
    bool setNewVersion(const std::string &content, double version);
    // Remembers remoteVersion under "info/skipVersion": that version is not announced again.
    void saveSkipVersion();

    std::string slug;        // the product's slug in the query
    std::string downloadUrl; // the product page, opened by "去更新"
    double localVersion = 0.0;
    double skipVersion = 0.0;
    bool hasNewVersion = false;
    double remoteVersion = 0.0;
    std::string newContent;  // release notes, UTF-8
    QSettings settings;
};

// Asks the update host for the published version and fills the record; true when a version to
// announce was found. Blocking (bounded by its time-outs); any thread.
bool requestLatestVersion(UpdateInfo &info);

// The whole check: the request on a pool thread, then the box on the GUI thread. Returns at once;
// the future finishes when the check is over (the box closed, or nothing to show). In the
// windowless mode nothing is sent and the future is finished already.
QFuture<void> showUpdateDialog();

// The number with exactly three decimals: 2.9 gives "2.900".
std::string versionToText(double version);
