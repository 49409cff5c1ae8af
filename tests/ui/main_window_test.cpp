// The window's layout, its options and their keys, and the pages that need no run.
#include <sys/stat.h>

#include "window_fixture.h"

namespace wa {
namespace {

using test::MainWindowTest;
using test::View;
using test::WaitFor;
namespace fs = std::filesystem;

TEST_F(MainWindowTest, LayoutAtTheDesignWidthAndAfterAResize) {
    View& w = Open();
    w.window->resize(1100, 638);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.tab_control->width(), 1080);
    EXPECT_EQ(w.browser->width(), 1060);
    EXPECT_EQ(w.button_album_page->x(), 964);
    EXPECT_EQ(w.button_open->x(), 875);
    EXPECT_EQ(w.group_list->width(), 1060);
    EXPECT_EQ(w.group_place->width(), 1060);
    EXPECT_EQ(w.group_main->width(), 1060);
    EXPECT_EQ(w.album_list->width(), 804);
    EXPECT_EQ(w.group_log->x(), 819);
    EXPECT_EQ(w.edit_home->width(), 649);
    EXPECT_EQ(w.edit_save_folder->width(), 649);
    EXPECT_EQ(w.button_get_albums->x(), 784);
    EXPECT_EQ(w.button_choose_folder->x(), 784);
    EXPECT_EQ(w.button_start->x(), 895);
    EXPECT_EQ(w.button_pause->x(), 895);
    EXPECT_EQ(w.button_open_folder->x(), 895);
    EXPECT_EQ(w.button_stop->x(), 990);
    EXPECT_EQ(w.edit_url->width(), 440);
    EXPECT_EQ(XOnTab(w.edit_url), 52);
    EXPECT_EQ(w.label_version->text(), "2.1");
    EXPECT_EQ(w.window->windowTitle(), QString::fromUtf8("微博相册批量下载"));

    // Wider and taller: the same formula across, and the list, the log and the
    // browser take the extra height.
    w.window->resize(1300, 738);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.browser->width(), 1260);
    EXPECT_EQ(w.album_list->width(), 1004);
    EXPECT_EQ(w.group_log->x(), w.group_list->width() - w.group_log->width() - 5);
    EXPECT_EQ(w.button_start->x(), 1095);
    EXPECT_EQ(w.browser->height(), 537);
    EXPECT_EQ(w.album_list->height(), 439);
    EXPECT_EQ(w.log_box->height(), 392);
    EXPECT_EQ(w.progress->y(), 489);
}

TEST_F(MainWindowTest, DefaultsWithoutASettingsFileWriteNothing) {
    View& w = Open();
    EXPECT_FALSE(w.check_record->isChecked());
    EXPECT_FALSE(w.check_window->isChecked());
    EXPECT_EQ(w.edit_save_folder->text().toStdString(), globals.program_folder);
    EXPECT_TRUE(w.radio_number_text->isChecked());
    EXPECT_TRUE(w.radio_sequence_default->isChecked());
    EXPECT_TRUE(w.edit_sound->text().isEmpty());
    EXPECT_EQ(w.date_start->date(), QDate(2006, 3, 30));
    EXPECT_EQ(w.date_end->date(), QDate::currentDate());  // a window never starts out ending in the past
    EXPECT_TRUE(w.button_album_page->isHidden());
    EXPECT_TRUE(w.album_list->columnWidth(5) == 0 && w.album_list->columnWidth(6) == 0 && w.album_list->columnWidth(7) == 0);
    EXPECT_FALSE(fs::exists(globals.files.config_path));
    EXPECT_TRUE(fs::is_directory(RecordStoreFolder(globals.program_folder)));
}

TEST_F(MainWindowTest, StoredOptionsComeBackAndUnknownFormatChecksNothing) {
    WriteSetting(globals.files.config_path, "全局设置", "下载记录", "已启用");
    WriteSetting(globals.files.config_path, "全局设置", "开始日期", "没有日期");  // not a date: the box keeps its own
    WriteSetting(globals.files.config_path, "全局设置", "结束日期", "2050年1月1日");  // outside the box's range
    WriteSetting(globals.files.config_path, "全局设置", "图片名称格式", "别的");
    WriteSetting(globals.files.config_path, "全局设置", "下载序号", "循环");
    WriteSetting(globals.files.config_path, "mp3路径", "保存位置", "/a/done.mp3");
    View& w = Open();
    EXPECT_TRUE(w.check_record->isChecked());
    EXPECT_EQ(w.date_start->date(), QDate(2006, 3, 30));
    EXPECT_EQ(w.date_end->date(), QDate::currentDate());  // a window never starts out ending in the past
    for (QRadioButton* radio : {w.radio_number_text, w.radio_text_number, w.radio_text, w.radio_text_date, w.radio_date_text}) {
        EXPECT_FALSE(radio->isChecked());
    }
    EXPECT_TRUE(w.radio_sequence_cycle->isChecked());
    EXPECT_EQ(w.edit_sound->text(), "/a/done.mp3");
    EXPECT_EQ(w.window->Options().NameFormatOrContent(), NameFormat::kContent);
}

TEST_F(MainWindowTest, EachOptionWritesItsOwnKey) {
    View& w = Open();
    QTest::mouseClick(w.check_record, Qt::LeftButton);
    EXPECT_EQ(Setting("全局设置", "下载记录"), "已启用");
    QTest::mouseClick(w.check_record, Qt::LeftButton);
    EXPECT_EQ(Setting("全局设置", "下载记录"), "未启用");
    w.check_window->click();
    EXPECT_EQ(Setting("全局设置", "时间段"), "已启用");
    w.radio_date_text->click();
    EXPECT_EQ(Setting("全局设置", "图片名称格式"), "日期加内容");
    EXPECT_TRUE(w.radio_date_text->isChecked() && !w.radio_number_text->isChecked());
    EXPECT_TRUE(w.radio_sequence_default->isChecked());  // the other group is untouched
    w.radio_sequence_cycle->click();
    EXPECT_EQ(Setting("全局设置", "下载序号"), "循环");
    w.date_start->setDateTime(QDateTime(QDate(2014, 5, 6), QTime(0, 0)));
    EXPECT_EQ(Setting("全局设置", "开始日期"), "2014年5月6日");
    w.date_start->setFocus();
    w.date_start->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(w.date_start, Qt::Key_Up);  // typed, not clicked: written all the same
    EXPECT_EQ(Setting("全局设置", "开始日期"), "2014年5月7日");
    w.date_end->setDateTime(QDateTime(QDate(2020, 1, 2), QTime(13, 5)));
    EXPECT_EQ(Setting("全局设置", "结束日期"), "2020年1月2日13时5分");
    auto* door = w.window->findChild<QComboBox*>(QString::fromUtf8("组合框_相册来源"));
    ASSERT_TRUE(door);
    EXPECT_EQ(door->currentText(), QString::fromUtf8("自动"));
    door->setCurrentIndex(2);
    emit door->activated(2);
    EXPECT_EQ(Setting("全局设置", "相册来源"), "相册页");
    auto* live = w.window->findChild<QCheckBox*>(QString::fromUtf8("选择框_实况视频"));
    ASSERT_TRUE(live && live->isChecked());
    live->click();
    EXPECT_EQ(Setting("全局设置", "实况视频"), "未启用");
    EXPECT_FALSE(w.window->Options().live_video);
    w.window->findChild<QCheckBox*>(QString::fromUtf8("选择框_只下载新照片"))->click();
    EXPECT_EQ(Setting("全局设置", "只下载新照片"), "已启用");
    EXPECT_TRUE(w.window->Options().new_only);
    auto* file_time = w.window->findChild<QComboBox*>(QString::fromUtf8("组合框_文件时间"));
    file_time->setCurrentIndex(1);
    emit file_time->activated(1);
    EXPECT_EQ(Setting("全局设置", "文件时间"), "下载时间");
    EXPECT_FALSE(w.window->Options().upload_time_as_file_time);
    auto* proxy = w.window->findChild<QLineEdit*>(QString::fromUtf8("编辑框_代理"));
    proxy->setText("http://127.0.0.1:3128");
    emit proxy->editingFinished();
    EXPECT_EQ(Setting("全局设置", "代理"), "http://127.0.0.1:3128");
    EXPECT_EQ(ProxySetting(), "http://127.0.0.1:3128");  // the program's own requests take it at once
    struct stat info {};
    ASSERT_EQ(::stat(globals.files.config_path.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & 0077, 0u);  // nothing secret in it yet
    proxy->setText("http://me:secret@127.0.0.1:3128");
    emit proxy->editingFinished();
    ASSERT_EQ(::stat(globals.files.config_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);  // a password: for its owner's eyes only
    SetProxySetting("");

    WriteSetting(globals.files.config_path, "全局设置", "保存位置", "/photos");
    w.edit_save_folder->setText("/photos");
    w.button_choose_folder->click();  // cancelled: nothing changes
    EXPECT_EQ(w.edit_save_folder->text(), "/photos");
    EXPECT_EQ(Setting("全局设置", "保存位置"), "/photos");
    w.edit_sound->setText("/x.mp3");
    w.button_choose_sound->click();  // cancelled: the sound path is cleared
    EXPECT_TRUE(w.edit_sound->text().isEmpty());
    EXPECT_EQ(Setting("mp3路径", "保存位置"), "");

    QTimer::singleShot(0, [this] {
        EXPECT_EQ(OpenMessageText(), QString::fromUtf8("保存到配置项失败"));
        CloseMessageBoxes();
    });
    w.button_save_sound->click();  // an empty path is reported as a failure
    w.edit_sound->setText("/sounds/done.mp3");
    QTimer::singleShot(0, [this] {
        EXPECT_EQ(OpenMessageText(), QString::fromUtf8("保存到配置项成功"));
        CloseMessageBoxes();
    });
    w.button_save_sound->click();
    EXPECT_EQ(Setting("mp3路径", "保存位置"), "/sounds/done.mp3");
    EXPECT_EQ(Setting("全局设置", "保存位置"), "/photos");
    // Another reader of the file, as the command line is, runs with what the
    // window runs with, and one without a file with what the engine does.
    EXPECT_TRUE(Settings(globals.files.config_path).Options({}) == w.window->Options());
    DownloadOptions defaults = kDefaultOptions;
    defaults.window.end = Today();
    EXPECT_TRUE(Settings((temp.path() / "none.ini").string()).Options({}) == defaults);
}

TEST_F(MainWindowTest, SelectAllAndInvert) {
    View& w = Open();
    // An empty list: the two boxes only clear each other.
    w.check_invert->click();
    w.check_select_all->click();
    EXPECT_FALSE(w.check_invert->isChecked());

    int changed = 0;
    QObject::connect(w.album_list, &QTreeWidget::itemChanged, [&changed] { ++changed; });
    w.check_select_all->click();  // unchecked now: rows keep their checks
    for (int i = 0; i < 4; ++i) {
        auto* item = new QTreeWidgetItem(w.album_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, i % 2 == 0 ? Qt::Checked : Qt::Unchecked);
    }
    changed = 0;
    w.album_list->setCurrentItem(nullptr);
    w.check_invert->click();
    EXPECT_FALSE(w.check_select_all->isChecked());
    std::vector<bool> checks;
    for (int i = 0; i < 4; ++i) checks.push_back(w.album_list->topLevelItem(i)->checkState(0) == Qt::Checked);
    EXPECT_EQ(checks, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(changed, 0);  // no check-changed event, the selection stays
    EXPECT_EQ(w.album_list->currentItem(), nullptr);

    w.check_select_all->click();
    EXPECT_FALSE(w.check_invert->isChecked());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w.album_list->topLevelItem(i)->checkState(0), Qt::Checked);
    w.check_select_all->click();  // unchecking leaves every row checked
    EXPECT_EQ(w.album_list->topLevelItem(3)->checkState(0), Qt::Checked);

    // A user's tick selects the row.
    w.album_list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(w.album_list->currentItem(), w.album_list->topLevelItem(2));
}

TEST_F(MainWindowTest, AtTheMinimumSizeNoControlsOverlap) {
    View& w = Open();
    w.window->resize(200, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.window->size(), w.window->minimumSize());
    for (int page = 0; page <= 3; ++page) {
        w.tab_bar->setCurrentIndex(page);
        QCoreApplication::processEvents();
        std::vector<QWidget*> controls;
        for (QWidget* widget : w.window->findChildren<QWidget*>()) {
            const QString name = widget->objectName();
            if (!name.isEmpty() && !name.startsWith("qt_") && name != "page" && widget->isVisibleTo(w.window)) {
                controls.push_back(widget);
            }
        }
        for (QWidget* a : controls) {
            for (QWidget* b : controls) {
                if (a == b || a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
                const QRect ra(a->mapTo(w.window, QPoint(0, 0)), a->size());
                const QRect rb(b->mapTo(w.window, QPoint(0, 0)), b->size());
                EXPECT_FALSE(ra.intersects(rb)) << "page " << page << ": " << a->objectName().toStdString() << " and "
                                                << b->objectName().toStdString();
            }
        }
    }
}

TEST_F(MainWindowTest, TheKeyboardReachesButtonsRowsAndPages) {
    View& w = Open();
    w.window->activateWindow();
    QApplication::setActiveWindow(w.window);

    // Ctrl+Tab and Ctrl+PageDown/PageUp go through the pages, from the web page too.
    QWidget* web = w.browser->focusProxy() ? w.browser->focusProxy() : w.browser;
    web->setFocus();
    const struct { Qt::Key key; Qt::KeyboardModifiers modifiers; int page; } steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1}, {Qt::Key_PageDown, Qt::ControlModifier, 2},
        {Qt::Key_PageDown, Qt::ControlModifier, 3}, {Qt::Key_PageUp, Qt::ControlModifier, 2},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1}, {Qt::Key_PageUp, Qt::ControlModifier, 0},
        {Qt::Key_PageUp, Qt::ControlModifier, 4}, {Qt::Key_Tab, Qt::ControlModifier, 0},
    };
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.window, step.key, step.modifiers);
        EXPECT_EQ(w.tab_bar->currentIndex(), step.page) << step.key;
        EXPECT_TRUE(w.window->findChild<SettingsPage*>()->isVisible() == (step.page == 3));
    }

    // The tab bar holding the focus marks its current tab.
    ApplySkin(*qApp, QString::fromStdString(globals.program_folder), 13);
    w.button_get_albums->setFocus();
    QCoreApplication::processEvents();
    const QImage unfocused = w.tab_bar->grab().toImage();
    w.tab_bar->setFocus();
    QCoreApplication::processEvents();
    EXPECT_NE(w.tab_bar->grab().toImage(), unfocused);
    qApp->setStyleSheet({});

    // Enter presses the focused button.
    w.tab_bar->setCurrentIndex(1);
    w.button_get_albums->setFocus();
    QTest::keyClick(w.button_get_albums, Qt::Key_Return);
    EXPECT_EQ(OpenMessageText(), QString::fromUtf8("请输入网址"));
    CloseMessageBoxes();

    // Space ticks the current row, whichever cell is current; 全选 and 反选 take Space too.
    for (int i = 0; i < 3; ++i) {
        auto* item = new QTreeWidgetItem(w.album_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
    }
    w.album_list->setFocus();
    w.album_list->setCurrentItem(w.album_list->topLevelItem(1), 2);
    QTest::keyClick(w.album_list, Qt::Key_Space);
    EXPECT_EQ(w.album_list->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(w.album_list->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(w.check_invert->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    w.check_invert->setFocus();
    QTest::keyClick(w.check_invert, Qt::Key_Space);
    EXPECT_EQ(w.album_list->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(w.album_list->topLevelItem(0)->checkState(0), Qt::Unchecked);
    w.check_select_all->setFocus();
    QTest::keyClick(w.check_select_all, Qt::Key_Space);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w.album_list->topLevelItem(i)->checkState(0), Qt::Checked);
}

// A short WAV file of silence.
void WriteSilence(const std::string& path) {
    const std::uint32_t samples = 8000;
    std::string wav = "RIFF";
    const auto put32 = [&wav](std::uint32_t v) { for (int i = 0; i < 4; ++i) wav += static_cast<char>(v >> (8 * i)); };
    const auto put16 = [&wav](std::uint16_t v) { wav += static_cast<char>(v); wav += static_cast<char>(v >> 8); };
    put32(36 + samples * 2);
    wav += "WAVEfmt ";
    put32(16), put16(1), put16(1), put32(8000), put32(16000), put16(2), put16(16);
    wav += "data";
    put32(samples * 2);
    wav += std::string(samples * 2, '\0');
    std::ofstream(path, std::ios::binary) << wav;
}

TEST_F(MainWindowTest, CompletionSoundPlaysOnceAndStopsOrSaysWhyNot) {
    View& w = Open();
    auto* player = w.window->findChild<QMediaPlayer*>();
    ASSERT_TRUE(player);
    w.window->findChild<CompletionSound*>()->Play("");  // nothing to play
    EXPECT_EQ(player->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_TRUE(w.log_box->toPlainText().isEmpty());
    const std::string sound = (temp.path() / "done.wav").string();
    WriteSilence(sound);
    w.window->findChild<CompletionSound*>()->Play(sound);
    if (QMediaDevices::audioOutputs().isEmpty()) {
        EXPECT_TRUE(w.log_box->toPlainText().contains(QString::fromUtf8("提示音无法播放：没有可用的声音设备")));
    } else {
        EXPECT_EQ(player->source(), QUrl::fromLocalFile(QString::fromStdString(sound)));
        EXPECT_EQ(player->loops(), 1);
    }
    w.button_stop_sound->click();
    EXPECT_NE(player->playbackState(), QMediaPlayer::PlayingState);
}

TEST_F(MainWindowTest, VersionCheckRunsOnceFromTheSettingsTab) {
    fake.SetVersionPage("<p>#weibo@@3.0#weibo</p>");
    View& w = Open();
    w.tab_bar->setCurrentIndex(1);
    w.tab_bar->setCurrentIndex(3);
    ASSERT_TRUE(WaitFor([&] { return !w.label_version_result->text().isEmpty(); }));
    EXPECT_EQ(w.label_latest_version->text(), "3.0");
    EXPECT_EQ(w.label_version_result->text(), QString::fromUtf8("有新版，联系客服获取最新版！"));
    EXPECT_EQ(OpenMessageText(), QString::fromUtf8("有新版本，联系客服索取"));
    CloseMessageBoxes();
    w.tab_bar->setCurrentIndex(0);
    w.tab_bar->setCurrentIndex(3);
    QTest::qWait(200);
    EXPECT_EQ(fake.CountRequests("/download/softzuixinv/index.html"), 1);

    // Versions compare by their numbers, part by part; the button says a check runs.
    const struct { const char* published; const char* result; } cases[] = {
        {"2.2", "有新版，联系客服获取最新版！"}, {"2.10", "有新版，联系客服获取最新版！"},
        {"2.1.1", "有新版，联系客服获取最新版！"}, {"2.1", "无需更新"}, {"2.1.0", "无需更新"},
        {"2.0.9", "无需更新"}, {"1.99", "无需更新"},
    };
    for (const auto& c : cases) {
        fake.SetVersionPage(std::string("<p>#weibo@@") + c.published + "#weibo</p>");
        w.button_check_new->click();
        EXPECT_EQ(w.button_check_new->text(), QString::fromUtf8("正在检查更新…"));
        EXPECT_FALSE(w.button_check_new->isEnabled());
        ASSERT_TRUE(WaitFor([&] { return w.button_check_new->isEnabled(); })) << c.published;
        EXPECT_EQ(w.label_latest_version->text(), c.published);
        EXPECT_EQ(w.label_version_result->text(), QString::fromUtf8(c.result)) << c.published;
        CloseMessageBoxes();
    }
    EXPECT_EQ(w.button_check_new->text(), QString::fromUtf8("检测程序是否有更新"));

    // No answer, or an answer that names no version, is a failed check.
    fake.SetVersionPage("<p>维护中</p>");
    w.button_check_new->click();
    ASSERT_TRUE(WaitFor([&] { return w.button_check_new->isEnabled(); }));
    EXPECT_EQ(w.label_version_result->text(), QString::fromUtf8("检查更新失败：版本页面上没有版本号"));
    ServiceAddresses closed = CurrentService();
    closed.maker_host = "127.0.0.1:1";
    SetCurrentService(closed);
    w.button_check_new->click();
    ASSERT_TRUE(WaitFor([&] { return w.button_check_new->isEnabled(); }));
    EXPECT_EQ(w.label_version_result->text(), QString::fromUtf8("检查更新失败：无法连接到 127.0.0.1:1（Connection refused）"));
    EXPECT_TRUE(w.label_latest_version->text().isEmpty());
}

TEST_F(MainWindowTest, AddressBoxFollowsTheBrowser) {
    View& w = Open();
    ASSERT_TRUE(WaitFor([&] { return w.edit_url->text().startsWith(QString::fromStdString(fake.BaseUrl())); }, 30000));
    w.edit_url->setText(QString::fromStdString(fake.BaseUrl() + "/u/nobody"));
    w.button_open->click();
    ASSERT_TRUE(WaitFor([&] { return w.browser->url().path() == "/u/nobody"; }, 30000));
    EXPECT_EQ(w.edit_url->text().toStdString(), fake.BaseUrl() + "/u/nobody");

    w.check_show_album_button->click();
    w.check_show_album_button->click();
    EXPECT_FALSE(w.button_album_page->isHidden());

    // The album page of the user whose home page the address box shows.
    fake.AddUser(fake::SampleUser("8008", 1, 1));
    w.edit_url->setText(QString::fromStdString("127.0.0.1:" + std::to_string(fake.port()) + "/u/8008"));
    w.button_album_page->click();
    ASSERT_TRUE(WaitFor([&] { return w.browser->url().path() == "/8008/albums/"; }, 30000));
}


// Runs `script` in the browser's page and waits for its result.
}  // namespace
}  // namespace wa
