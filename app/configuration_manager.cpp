/*
 * Fills in missing settings through one shared QSettings object. ensureDefaults first reports on
 * the GPU key, then stores a thread count if that key is absent, so a value already present is not
 * overwritten.
 */
#include "app/configuration_manager.h"

#include "model/global_constants.h"

#include <QDebug>

#include <cstdio>

using namespace GlobalConstants;

ConfigurationManager::ConfigurationManager() : m_settings(ORGANIZATION_NAME, APPLICATION_NAME)
{
    std::fputs("ConfigurationManager instance created.\n", stdout);
}

ConfigurationManager &ConfigurationManager::getInstance()
{
    static ConfigurationManager instance;
    return instance;
}

void ConfigurationManager::ensureDefaults()
{
    reportGpuSetting();
    ensureThreadCountDefault();
}

void ConfigurationManager::reportGpuSetting()
{
    if (m_settings.contains(PPOCR_IS_RUN_GPU_KEY))
        std::fputs("GPU setting for ONNX Runtime already exists. Keeping existing value.\n", stdout);
    else
        std::fputs("GPU setting not found. Detecting system support for ONNX Runtime DirectML...\n", stdout);
    std::fflush(stdout);
}

int ConfigurationManager::defaultThreadCount(unsigned hardwareThreads)
{
    // The standard library returns 0 when it cannot determine the number of hardware threads.
    if (hardwareThreads == 0)
        return 4;
    // 16 hardware threads give 8, while 32 are capped at 10. The suffix in 10u matters because
    // qMin needs both arguments of one type.
    return int(qMin(hardwareThreads / 2, 10u));
}

void ConfigurationManager::ensureThreadCountDefault(unsigned hardwareThreads)
{
    if (m_settings.contains(PPOCR_MAX_THREAD_COUNT_KEY))
        return;
    const int count = defaultThreadCount(hardwareThreads);
    m_settings.setValue(PPOCR_MAX_THREAD_COUNT_KEY, count);
    // Writes the value out now instead of leaving it to a later event-loop pass.
    m_settings.sync();
    qDebug() << "Thread count not set or invalid. Setting default to CPU core count: " << count;
}
