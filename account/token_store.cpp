/*
 * Keeps one account token in either the desktop keyring or a private file, and moves it between
 * places as they become available. load() first takes over a value left in the settings, then
 * reads the keyring and falls back to the file. save() deletes the file copy once the keyring has
 * accepted the token; clear() goes through both places. The file and the old settings value share
 * one encoding, which depends on the device identifier given to the constructor.
 */
#include "account/token_store.h"

#include "account/platform/secret_service.h"
#include "model/global_constants.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Lookup, store and clear must use the same name; a changed one would leave already stored tokens
// unfound.
const QString kSecretItem = QStringLiteral("account-token");

// Applying the same digest twice restores the input, so encode() and decode() share this: 0x61
// with digest byte 0x0F gives 0x6E, and 0x6E gives 0x61 again. The digest has 32 bytes, so byte 32
// starts over with digest byte 0.
QByteArray xorWithDigest(const QByteArray &bytes, const QString &deviceId)
{
    const QByteArray digest = QCryptographicHash::hash(deviceId.toUtf8(), QCryptographicHash::Sha256);
    QByteArray out = bytes;
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = char(out.at(i) ^ digest.at(i % digest.size()));
    return out;
}

} // namespace

TokenStore::TokenStore(QString deviceId) : m_deviceId(std::move(deviceId))
{
    m_backend = DesktopSecrets::available() ? Backend::SecretService : Backend::File;
}

QString TokenStore::filePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(GlobalConstants::ORGANIZATION_NAME + QLatin1Char('/') + GlobalConstants::APPLICATION_NAME
                  + QStringLiteral("/account_token"));
}

QString TokenStore::encode(const QString &token, const QString &deviceId)
{
    return QString::fromLatin1(xorWithDigest(token.toUtf8(), deviceId).toBase64());
}

QString TokenStore::decode(const QString &stored, const QString &deviceId)
{
    return QString::fromUtf8(xorWithDigest(QByteArray::fromBase64(stored.toLatin1()), deviceId));
}

QString TokenStore::load()
{
    moveLegacyValue();
    if (m_backend == Backend::SecretService) {
        const std::optional<QString> secret = DesktopSecrets::lookup(kSecretItem);
        if (secret && !secret->isEmpty())
            return *secret;
        // A token written while no Secret Service answered moves there now.
        const QString fromFile = readFile();
        // The move needs a lookup result that is present but empty; without any result the file
        // stays untouched. It is deleted only after the store has succeeded.
        if (!fromFile.isEmpty() && secret && DesktopSecrets::store(kSecretItem, QStringLiteral("LQXOCR account"), fromFile))
            removeFile();
        return fromFile;
    }
    return readFile();
}

bool TokenStore::save(const QString &token)
{
    if (token.isEmpty()) {
        clear();
        return true;
    }
    if (m_backend == Backend::SecretService
        && DesktopSecrets::store(kSecretItem, QStringLiteral("LQXOCR account"), token)) {
        removeFile();
        return true;
    }
    return writeFile(token);
}

bool TokenStore::clear()
{
    // The file copy goes whatever the keyring says; a keyring that keeps the token is reported,
    // since the next start would find it there and sign the user in again.
    removeFile();
    if (m_backend == Backend::SecretService && !DesktopSecrets::clear(kSecretItem)) {
        qWarning().noquote() << "The account token could not be removed from the desktop keyring";
        return false;
    }
    // Judged by the file's absence, so a token that was never written to a file counts as removed.
    return !QFile::exists(filePath());
}

void TokenStore::moveLegacyValue()
{
    QSettings settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
    const QString legacy = settings.value(GlobalConstants::ACCOUNT_LEGACY_TOKEN_KEY).toString();
    if (legacy.isEmpty())
        return;
    // A value that decodes to nothing holds no token to keep, so its key is emptied as well.
    const QString token = decode(legacy, m_deviceId);
    // The settings value is emptied only once the token is safe elsewhere.
    if (token.isEmpty() || save(token))
        settings.setValue(GlobalConstants::ACCOUNT_LEGACY_TOKEN_KEY, QString());
}

QString TokenStore::readFile() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return decode(QString::fromLatin1(file.readAll().trimmed()), m_deviceId);
}

bool TokenStore::writeFile(const QString &token) const
{
    const QString path = filePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << "Cannot create the folder" << folder << "for the account token";
        return false;
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // commit() renames a temporary file over the old one, so a failure before that leaves the
    // previous token in place. It also reports earlier write errors, so the two writes need no
    // checks of their own.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "Cannot write the account token file:" << file.errorString();
        return false;
    }
    // The temporary file is made private before anything is written into it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        qWarning().noquote() << "Cannot make the account token file private";
        return false;
    }
    file.write(encode(token, m_deviceId).toLatin1());
    // readFile() trims this line end before decoding.
    file.write("\n");
    if (!file.commit()) {
        qWarning().noquote() << "Cannot write the account token file:" << file.errorString();
        return false;
    }
    return true;
}

void TokenStore::removeFile() const
{
    QFile::remove(filePath());
}
