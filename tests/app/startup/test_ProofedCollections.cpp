// A collection proofed through the program's own press profile, as a new user
// sets it up: quit and start again, or save and open it, and every image is
// read and proofed as before. The output profile dialog offers the program's
// own profiles.
#include "StartUpFixture.h"

#include "app/kVR_Tarvel_AppDialogs.h"
#include "app/ViewSettled.h"
#include "common/Watchdog.h"
#include "dialogs/kVR_Tarvel_OutputProfileDialog.h"
#include "engine/ScopedEnvironment.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorMonitorProfile.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "imagefiles/ImageFixtures.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

using tarvel_test::runEventsFor;
using tarvel_test::settled;
using tarvel_test::waitUntil;
typedef kVR_Tarvel_ImageParameter R;

QRgb centre(const QImage &image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

// The centre of every tab's proof, each tab shown in turn (a tab that is not
// shown holds no proof); the tab that was current is current again. Empty
// when a tab does not settle.
QList<QRgb> tabProofs(kVR_Tarvel_CollectionWindow *w)
{
    const QList<kVR_Tarvel_ImageMatcher *> views = w->imageViews();
    const int current = views.indexOf(w->currentImageView());
    QList<QRgb> proofs;
    for (int i = 0; i < views.size(); ++i) {
        w->setCurrentImageIndex(i);
        if (!settled(views.at(i)))
            return {};
        proofs << centre(views.at(i)->resultImage());
    }
    w->setCurrentImageIndex(current);
    if (!views.isEmpty() && !settled(views.at(current)))
        return {};
    return proofs;
}

// Answers the save and open dialogs.
class FileAnswers : public kVR_Tarvel_AppDialogs
{
public:
    FileAnswers() { setInstance(this); }
    ~FileAnswers() override { setInstance(nullptr); }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return path;
    }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return path;
    }
    // Closing a window: not saved.
    bool question(const QString &, const QString &) override { return false; }
    QString path;
};

// A screen of sRGB (an sRGB image without proof shows unchanged) and no
// profile folder of the machine in sight.
class ProofedCollections : public StartUp
{
protected:
    void SetUp() override
    {
        StartUp::SetUp();
        ASSERT_TRUE(dir.isValid());
        kVR_Color_registerBuiltinProfiles();
        kVR_Color_setMonitorProfileOverride(kVR_Color_builtinProfilePath(3));
        dataDirs = std::make_unique<ScopedEnvironment>("XDG_DATA_DIRS",
                                                       QFile::encodeName(dir.filePath("none")));
    }
    void TearDown() override
    {
        StartUp::TearDown();
        kVR_Color_setMonitorProfileOverride(QString());
        dataDirs.reset();
    }

    // A small pure-green RGB TIFF, tagged sRGB or untagged.
    QString greenTiff(const char *name, bool tagged)
    {
        fixtures::TiffLayout layout;
        layout.width = 8;
        layout.height = 6;
        layout.value = [](std::uint32_t, std::uint32_t, int k) { return k == 1 ? 255u : 0u; };
        if (tagged)
            layout.icc = kVR_Color_builtinProfileData(3);
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(fixtures::writeTiff(path, layout));
        return path;
    }

    static QString resource(const char *name)
    {
        return kVR_Tarvel_Application::resourcesPath() + QLatin1Char('/') + QLatin1String(name);
    }

    QTemporaryDir dir;
    std::unique_ptr<ScopedEnvironment> dataDirs;
};

TEST_F(ProofedCollections, QuitAndOpenBringBackHowEveryImageIsRead)
{
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().first();
    const QStringList images = {greenTiff("untagged.tif", false), greenTiff("srgb-1.tif", true),
                                greenTiff("srgb-2.tif", true)};
    for (const QString &path : images)
        ASSERT_TRUE(QMetaObject::invokeMethod(w, "catchAddTab", Q_ARG(QString, path),
                                              Q_ARG(bool, true)));
    ASSERT_EQ(tabProofs(w).size(), images.size());
    // The untagged first image gave the new collection the RGB working
    // profile.
    EXPECT_EQ(w->imageParameter().imageType(), 3);
    EXPECT_EQ(w->imageParameter().imageProfilePath(), resource("AdobeRGB1998.icc"));

    // "Embedded / Default" on the first tab, the press proof on, the gamut
    // warning on.
    w->setCurrentImageIndex(0);
    R chosen = w->imageParameter();
    chosen.setImageType(0);
    chosen.setImageProfilePath(QString());
    chosen.setUseOutputProfile(true);
    ASSERT_EQ(chosen.outputProfilePath(), resource("ISOcoated_v2_cor.ICC"));
    w->setImageParameter(chosen);
    QMetaObject::invokeMethod(a, "catchActionShowGamutWarning", Q_ARG(bool, true));
    const QList<QRgb> proofs = tabProofs(w);
    ASSERT_EQ(proofs.size(), images.size());
    for (const QRgb proof : proofs)
        EXPECT_NE(proof & 0xFFFFFFu, 0x00FF00u);
    const kVR_Tarvel_CollectionWindow::StoredTabs stored = w->storedTabs();
    for (const R &r : stored.recipes)
        EXPECT_TRUE(r == chosen);

    FileAnswers answers;
    answers.path = dir.filePath("proofed.xml");
    ASSERT_TRUE(a->saveCollection(w));

    const auto expectAsStored = [&](kVR_Tarvel_CollectionWindow *back) {
        ASSERT_EQ(back->imageViews().size(), 3);
        const QList<QRgb> backProofs = tabProofs(back);
        ASSERT_EQ(backProofs.size(), proofs.size());
        EXPECT_TRUE(back->imageParameter() == chosen)
            << back->imageParameter().imageType() << " "
            << back->imageParameter().imageProfilePath().toStdString();
        const kVR_Tarvel_CollectionWindow::StoredTabs again = back->storedTabs();
        EXPECT_EQ(again.paths, stored.paths);
        ASSERT_EQ(again.recipes.size(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(again.recipes.at(i) == chosen)
                << again.recipes.at(i).imageType() << " "
                << again.recipes.at(i).imageProfilePath().toStdString();
            EXPECT_EQ(backProofs.at(i), proofs.at(i));
        }
    };

    // Open the saved file.
    QMetaObject::invokeMethod(a, "catchActionOpen");
    ASSERT_EQ(a->collectionWindows().size(), 2);
    expectAsStored(a->collectionWindows().last());
    a->collectionWindows().last()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(a->collectionWindows().size(), 1);

    // Quit and start again; quit again: the same recipes are stored.
    QMetaObject::invokeMethod(a, "catchActionQuit");
    app.reset();
    a = start();
    ASSERT_EQ(a->collectionWindows().size(), 1);
    expectAsStored(a->collectionWindows().first());
    const QString press = chosen.outputProfilePath();
    QMetaObject::invokeMethod(a, "catchActionQuit");
    app.reset();
    store().sync();
    QStringList groups{QStringLiteral("collectionList/1/")};
    for (int i = 1; i <= 3; ++i)
        groups << QStringLiteral("collectionList/1/imageParameterList/%1/").arg(i);
    for (const QString &group : groups) {
        SCOPED_TRACE(group.toStdString());
        EXPECT_EQ(store().value(group + "imageType").toInt(), 0);
        EXPECT_EQ(store().value(group + "imageProfilePath").toString(), QString());
        EXPECT_EQ(store().value(group + "useOutputProfile").toString(), QStringLiteral("true"));
        EXPECT_EQ(store().value(group + "outputProfilePath").toString(), press);
    }
}

// A collection stored broken by an earlier run (the RGB profile type without
// a profile) opens with the type's default profile and is stored so.
TEST_F(ProofedCollections, AStoredTypeWithoutItsProfileComesBackWithTheDefault)
{
    const QString image = greenTiff("srgb.tif", true);
    storeEntry(0, QString(), QRect(), {image});
    store().setValue("collectionList/size", 1);
    for (const QString &group : {QStringLiteral("collectionList/1/"),
                                 QStringLiteral("collectionList/1/imageParameterList/1/")}) {
        store().setValue(group + "imageType", 3);
        store().setValue(group + "imageProfilePath", QString());
    }
    store().setValue("collectionList/1/imageParameterList/size", 1);
    store().sync();

    kVR_Tarvel_MainApplication *a = start();
    const QString rgbDefault = resource("AdobeRGB1998.icc");
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().first();
    ASSERT_FALSE(tabProofs(w).isEmpty());
    EXPECT_EQ(w->imageParameter().imageType(), 3);
    EXPECT_EQ(w->imageParameter().imageProfilePath(), rgbDefault);
    EXPECT_EQ(w->currentImageView()->imageParameter().imageProfilePath(), rgbDefault);
    QMetaObject::invokeMethod(a, "catchActionQuit");
    app.reset();
    store().sync();
    for (const QString &group : {QStringLiteral("collectionList/1/"),
                                 QStringLiteral("collectionList/1/imageParameterList/1/")}) {
        EXPECT_EQ(store().value(group + "imageType").toInt(), 3);
        EXPECT_EQ(store().value(group + "imageProfilePath").toString(), rgbDefault);
    }
}

// On a fresh home the output profile dialog lists the program's press
// profile with the default filter, as the current entry; choosing another
// and then it again gives back the first proof.
TEST_F(ProofedCollections, TheOutputDialogOffersTheProgramsPressProfile)
{
    // One more press profile, installed by the user outside the maker's
    // folder.
    const QString other = dataHome() + "/color/icc/other-press.icc";
    ASSERT_TRUE(writeFile(other, readFile("/usr/share/color/icc/ghostscript/default_cmyk.icc")));

    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().first();
    ASSERT_TRUE(QMetaObject::invokeMethod(w, "catchAddTab", Q_ARG(QString, greenTiff("g.tif", true)),
                                          Q_ARG(bool, true)));
    R r = w->imageParameter();
    r.setUseOutputProfile(true);
    w->setImageParameter(r);
    kVR_Tarvel_ImageMatcher *view = w->currentImageView();
    ASSERT_TRUE(settled(view));
    const QRgb first = centre(view->resultImage());
    EXPECT_NE(first & 0xFFFFFFu, 0x00FF00u);

    const std::unique_ptr<kVR_ColorProfileIF> press(
        kVR_Color_profileFromFile(resource("ISOcoated_v2_cor.ICC")));
    ASSERT_NE(press, nullptr);
    const QString pressName = press->description();
    const QString listed = resource("Corvane Profiles/ISOcoated_v2_cor.ICC");

    bool ran = false;
    QRgb withOther = first;
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<kVR_Tarvel_OutputProfileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        ran = true;
        auto *combo = d->findChild<QComboBox *>("cbbProfile");
        auto *filter = d->findChild<QCheckBox *>("cbxUseKVRProfilesOnly");
        EXPECT_TRUE(filter->isChecked());
        EXPECT_TRUE(combo->isEnabled());
        EXPECT_EQ(combo->count(), 1);
        EXPECT_EQ(combo->currentText(), pressName);
        EXPECT_EQ(d->outputProfilePath(), listed);

        // All profiles: the program's stays current.
        filter->click();
        EXPECT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->currentText(), pressName);
        combo->setCurrentIndex(combo->findData(other));
        EXPECT_TRUE(settled(view));
        withOther = centre(view->resultImage());
        combo->setCurrentIndex(combo->findData(listed));
        EXPECT_TRUE(settled(view));
        d->accept();
    });
    QMetaObject::invokeMethod(w, "catchChooseOutputProfile");
    ASSERT_TRUE(ran);
    EXPECT_NE(withOther, first);
    EXPECT_EQ(centre(view->resultImage()), first);
    EXPECT_EQ(w->imageParameter().outputProfilePath(), listed);
}

} // namespace
