#pragma once
// Writes the settings defaults that must exist before any page reads them (window mode, at start).

#include <QSettings>

#include <thread>

class ConfigurationManager
{
public:
    // The one instance, made on the first call.
    static ConfigurationManager &getInstance();

    // reportGpuSetting, then ensureThreadCountDefault.
    void ensureDefaults();
    // Says on standard output whether a GPU choice is stored; writes nothing.
    void reportGpuSetting();
    // Writes the thread-count default when none is stored (a stored 0 too is kept).
    void ensureThreadCountDefault(unsigned hardwareThreads = std::thread::hardware_concurrency());

    // The default for a machine with that many hardware threads (0: unknown): half of them, at
    // most 10; 4 when unknown.
    static int defaultThreadCount(unsigned hardwareThreads);

    ConfigurationManager(const ConfigurationManager &) = delete;
    ConfigurationManager &operator=(const ConfigurationManager &) = delete;

private:
    ConfigurationManager();

    QSettings m_settings;
};
