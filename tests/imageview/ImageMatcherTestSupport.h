#ifndef TARVEL_TESTS_IMAGEMATCHERTESTSUPPORT_H
#define TARVEL_TESTS_IMAGEMATCHERTESTSUPPORT_H

// Helpers of the image-view tests: a host window that records what reaches
// it, dialogs that answer without a user, settings with built-in default
// profiles, and TIFF fixtures.

#include "imageview/kVR_Tarvel_ImageMatcherHost.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"
#include "imageview/kVR_Tarvel_LoadImageWorker.h"
#include "imageview/kVR_Tarvel_ViewDialogs.h"

#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "imagefiles/ImageFixtures.h"

#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QWidget>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace view_test {

// A window that holds views: it fixes the format with the first image and
// refuses others of another channel count or colour space.
class Host : public QWidget, public kVR_Tarvel_ImageMatcherHost
{
public:
    QWidget *hostWidget() override { return this; }
    const kVR_Tarvel_ImageParameter &imageParameter() const override { return recipe; }
    bool checkImageFormat(int channels, std::uint32_t colorSpace, bool hasEmbeddedProfile,
                          bool isRawFile, bool) override
    {
        ++checks;
        lastEmbedded = hasEmbeddedProfile;
        lastRaw = isRawFile;
        if (this->channels != 0)
            return channels == this->channels && colorSpace == this->colorSpace;
        this->channels = channels;
        this->colorSpace = colorSpace;
        return true;
    }
    void catchImageLoaded() override { ++imageLoaded; }
    void catchResultChanged() override { ++resultChanged; }
    void catchImagePixel(const QPoint &pos, int, const QVector<double> &raw,
                         const QVector<double> &) override
    {
        ++imagePixel;
        lastPos = pos;
        lastPixel = raw;
        lastSender = sender();
    }
    void catchProgress(int percent) override { progress.append(percent); }

    kVR_Tarvel_ImageParameter recipe;
    int channels = 0;
    std::uint32_t colorSpace = 0x20202020u;
    int checks = 0;
    bool lastEmbedded = false;
    bool lastRaw = false;
    int imageLoaded = 0;
    int resultChanged = 0;
    int imagePixel = 0;
    QPoint lastPos;
    QVector<double> lastPixel;
    QObject *lastSender = nullptr;
    QList<int> progress;
};

// Dialogs answered by the test; every message is recorded.
class Dialogs : public kVR_Tarvel_ViewDialogs
{
public:
    Dialogs() { kVR_Tarvel_ViewDialogs::setInstance(this); }
    ~Dialogs() override { kVR_Tarvel_ViewDialogs::setInstance(nullptr); }
    QString openFileName(QWidget *, const QString &, const QString &folder,
                         const QString &) override
    {
        openFolders.append(folder);
        return openAnswer;
    }
    QString saveFileName(QWidget *, const QString &, const QString &folder,
                         const QString &) override
    {
        saveFolders.append(folder);
        return saveAnswer;
    }
    void warning(const QString &, const QString &text) override { warnings.append(text); }
    void information(const QString &, const QString &text) override { informations.append(text); }

    QString openAnswer;
    QString saveAnswer;
    QStringList openFolders;
    QStringList saveFolders;
    QStringList warnings;
    QStringList informations;
};

// The settings name the built-in sRGB and Lab profiles as the defaults (the
// tests have no Resources folder beside them).
inline void setUpSettings()
{
    kVR_Tarvel_Settings::destroyInstance();
    {
        QSettings store;
        store.clear();
        store.setValue(QStringLiteral("/defaultRGBProfilePath"), kVR_Color_builtinProfilePath(3));
        store.setValue(QStringLiteral("/defaultLabProfilePath"), kVR_Color_builtinProfilePath(0));
        store.sync();
    }
    kVR_Tarvel_Settings::destroyInstance();
}

// Holds the next load in its thread right after its pixels began to count
// in the memory budget, until resume() (at the latest as it goes); loads
// after it pass. The held thread shares the state it waits on, so a test
// that ends early cannot take it away from under the thread.
class HeldLoad
{
public:
    HeldLoad() : m_state(std::make_shared<State>())
    {
        const std::shared_ptr<State> state = m_state;
        kVR_Tarvel_LoadImageWorker::setCountedHook([state] {
            std::unique_lock<std::mutex> lock(state->mutex);
            if (state->stopped)
                return;
            state->stopped = true;
            state->wake.notify_all();
            state->wake.wait(lock, [&state] { return state->go; });
        });
    }
    ~HeldLoad() { resume(); }
    HeldLoad(const HeldLoad &) = delete;
    HeldLoad &operator=(const HeldLoad &) = delete;
    bool stopped()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->stopped;
    }
    void resume()
    {
        kVR_Tarvel_LoadImageWorker::setCountedHook(nullptr);
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->go = true;
        m_state->wake.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopped = false;
        bool go = false;
    };
    std::shared_ptr<State> m_state;
};

// A TIFF of w x h pixels with `channels` samples of `bits` bits, each sample
// value(x, y, c), optionally with embedded profile bytes.
inline bool writeImage(const QString &path, int w, int h, int channels, int bits,
                       const std::function<std::uint32_t(std::uint32_t, std::uint32_t, int)> &value,
                       const QByteArray &icc = QByteArray())
{
    fixtures::TiffLayout layout;
    layout.width = std::uint32_t(w);
    layout.height = std::uint32_t(h);
    layout.samplesPerPixel = std::uint16_t(channels);
    layout.bitsPerSample = std::uint16_t(bits);
    layout.photometric = channels == 4 ? PHOTOMETRIC_SEPARATED
                         : channels == 1 ? PHOTOMETRIC_MINISBLACK
                                         : PHOTOMETRIC_RGB;
    layout.value = value;
    layout.icc = icc;
    return fixtures::writeTiff(path, layout);
}

} // namespace view_test

#endif
