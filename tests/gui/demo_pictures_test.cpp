// The pictures of the demo installation in the build tree: every fixed
// picture the windows load exists with its size, and every picture file of
// the three folders decodes (god-piece GIFs with several frames).
#include <QDir>
#include <QImageReader>
#include <QtTest>

namespace {

const QString kInstall = QStringLiteral(VELK_BINARY_DIR "/demo");

// Reads until the reader gives a null image, so a file that can't be decoded counts as 0 frames.
// The size is that of the last frame read and stays untouched when there is none.
int frame_count(const QString& path, QSize* size = nullptr) {
  QImageReader reader(path);
  int frames = 0;
  for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
    if (size) *size = image.size();
    ++frames;
    // A format without animation stops after its first picture, so the loop doesn't depend on how
    // the reader answers a further read.
    if (!reader.supportsAnimation()) break;
  }
  return frames;
}

}  // namespace

class DemoPicturesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!QDir(kInstall).exists()) QSKIP("the demo installation is not built (target demo_install)");
  }

  void fixed_pictures_exist_and_decode() {
    const QStringList names = {
        "bg_img.png", "show_usage.png", "reset.png", "check_all.png", "wep.png", "empty_wep.png",
        "calc.png", "stop.png", "reload_config_and_setting.png", "custom.png", "SAVE.png", "LOAD.png",
        "name_change.png", "donate.png", "open_quennet.png", "skelmor.png", "blog.png", "maker.png",
        "icon.ico", "tips.png", "bg_result.png", "bg_result2.png", "type_bless.png", "type_crux.png",
        "type_all.png", "type_mianban.png", "show_name.png", "show_detail.png"};
    for (const QString& name : names)
      QVERIFY2(frame_count(kInstall + "/ext_img/" + name) > 0, qPrintable(name));
    QSize size;
    frame_count(kInstall + "/ext_img/bg_img.png", &size);
    QCOMPARE(size, QSize(710, 720));
    // The variable still holds 710 by 720 from above. If this picture didn't decode, it would keep
    // that value and the comparison with 78 by 20 would fail.
    frame_count(kInstall + "/ext_img/tips.png", &size);
    QCOMPARE(size, QSize(78, 20));
  }

  void every_item_and_set_picture_decodes() {
    for (const char* folder : {"image", "set_name"}) {
      QDir dir(kInstall + "/" + folder);
      const QStringList files = dir.entryList(QDir::Files);
      // An empty or missing folder would let the loop below pass without checking a single file.
      QVERIFY(files.size() > 100);
      for (const QString& file : files) {
        int frames = frame_count(dir.filePath(file));
        QVERIFY2(frames > 0, qPrintable(file));
        if (file.endsWith(".gif")) QVERIFY2(frames >= 2, qPrintable(file));
      }
    }
    QSize size;
    frame_count(kInstall + "/image/11011n.gif", &size);
    QCOMPARE(size, QSize(28, 28));
  }
};

// QImageReader and QImage need no window system, so a plain core application is enough.
QTEST_GUILESS_MAIN(DemoPicturesTest)
#include "demo_pictures_test.moc"
