// The album tab's answers as the site writes them, and the door a listing
// takes, against the fake service.
#include "doors/album_tab.h"
#include "doors/registry.h"

#include <gtest/gtest.h>

#include "../fake_service.h"
#include "net/cookie_jar.h"
#include "net/curl_transfer.h"

namespace wa {
namespace {

TEST(AlbumTab, PagesAndTheirEndMarkers) {
    const struct {
        const char* text;
        std::optional<std::string> cursor;  // nullopt: not an album-tab page
        std::size_t items;
    } pages[] = {
        {R"({"ok":1,"data":{"since_id":"4954_20","list":[{"pid":"a","mid":"1"},{"mid":"2"}],)"
         R"("album_list":[{"pic_title":"头像","containerid":"1078_-_%E5%A4%B4","pic":"https://x/c.jpg"}]}})",
         "4954_20", 2},
        {R"({"ok":1,"data":{"list":[{"pid":"b","mid":1234567890123456}],"since_id":1020}})", "1020", 1},
        {R"({"ok":1,"data":{"list":[{"pid":"c"}],"since_id":0}})", "", 1},
        {R"({"ok":1,"data":{"list":[{"pid":"c"}],"since_id":"0"}})", "", 1},
        {R"({"ok":1,"data":{"list":[{"pid":"c"}],"since_id":""}})", "", 1},
        {R"({"ok":1,"data":{"list":[{"pid":"c"},{}]}})", "", 1},
        {R"({"ok":-100,"url":"https://weibo.com/login.php"})", std::nullopt, 0},
        {R"({"ok":0,"msg":"busy"})", std::nullopt, 0},
        {"<html>busy</html>", std::nullopt, 0},
    };
    for (const auto& p : pages) {
        const std::optional<AlbumTabPage> page = ReadAlbumTabPage(p.text);
        ASSERT_EQ(page.has_value(), p.cursor.has_value()) << p.text;
        if (!page) continue;
        EXPECT_EQ(page->cursor, *p.cursor) << p.text;
        EXPECT_EQ(page->items.size(), p.items) << p.text;
    }
    const AlbumTabPage wall = *ReadAlbumTabPage(pages[0].text);
    EXPECT_EQ(wall.items[1].pid, "");
    EXPECT_EQ(wall.items[1].mid, "2");
    ASSERT_EQ(wall.albums.size(), 1u);
    EXPECT_EQ(wall.albums[0].name, "头像");
    EXPECT_EQ(wall.albums[0].key, "page:1078_-_%E5%A4%B4");
    EXPECT_EQ(wall.albums[0].count, std::nullopt);
    EXPECT_EQ(wall.albums[0].id, "1078_-_%E5%A4%B4");
    EXPECT_EQ(ReadAlbumTabPage(pages[1].text)->items[0].mid, "1234567890123456");

    // The container id goes out decoded, then encoded once.
    ServiceAddresses service;
    EXPECT_EQ(AlbumDetailUrl(service, "1", "1078_-_%E5%A4%B4", ""),
              "https://weibo.com/ajax/profile/getAlbumDetail?uid=1&containerid=1078_-_%E5%A4%B4");
    EXPECT_EQ(AlbumDetailUrl(service, "1", "1078_-_头", "1020"),
              "https://weibo.com/ajax/profile/getAlbumDetail?uid=1&containerid=1078_-_%E5%A4%B4&since_id=1020");
    EXPECT_EQ(ImageWallUrl(service, "1", ""), "https://weibo.com/ajax/profile/getImageWall?uid=1&sinceid=0&has_album=true");
}

TEST(AlbumTab, PostsGiveCaptionTimeAddressesAndVideos) {
    const std::optional<Post> post = ReadPost(
        R"({"ok":1,"mid":"1","created_at":"Wed May 14 00:53:12 +0800 2014","text_raw":"第一行\n\"好\"",)"
        R"("pic_ids":["p1","p2","p3","p4"],"pic_infos":{)"
        R"("p1":{"type":"pic","largest":{"url":"https://wx1/largest/p1.jpg"},"large":{"url":"https://wx1/large/p1.jpg"}},)"
        R"("p2":{"type":"gif","large":{"url":"https://wx1/large/p2.jpg"}},)"
        R"("p3":{"type":"livephoto","largest":{"url":"https://wx1/p3.jpg"},"video":"https://livephoto.us.sinaimg.cn/p3.mov?a=1"},)"
        R"("p4":{"type":"livephoto","largest":{"url":"https://wx1/p4.jpg"},)"
        R"("video":"https://video.weibo.com/media/play?livephoto=https%3A%2F%2Flivephoto.us.sinaimg.cn%2Fp4.mov"}}})");
    ASSERT_TRUE(post && post->readable);
    EXPECT_EQ(post->caption, "第一行\n\"好\"");  // as written
    EXPECT_EQ(post->uploaded, 1400000000 - 8);
    ASSERT_EQ(post->pictures.size(), 4u);
    EXPECT_EQ(post->pictures[0].url, "https://wx1/largest/p1.jpg");
    EXPECT_EQ(post->pictures[1].url, "https://wx1/large/p2.jpg");
    EXPECT_TRUE(post->pictures[1].gif);
    EXPECT_EQ(post->pictures[0].video_url, "");
    EXPECT_EQ(post->pictures[2].video_url, "https://livephoto.us.sinaimg.cn/p3.mov?a=1");
    EXPECT_EQ(post->pictures[3].video_url, "https://livephoto.us.sinaimg.cn/p4.mov");

    const std::optional<Post> closed = ReadPost(R"({"ok":0,"message":"暂无查看权限","error_code":20112})");
    ASSERT_TRUE(closed);
    EXPECT_FALSE(closed->readable);
    EXPECT_EQ(closed->message, "暂无查看权限");
    EXPECT_FALSE(ReadPost("<html></html>"));
    EXPECT_FALSE(ParsePostTime("2014-05-14"));
    EXPECT_EQ(LiveVideoUrl("file:///etc/passwd"), "");
    EXPECT_EQ(LiveVideoUrl("https://video.weibo.com/media/play?livephoto=ftp%3A%2F%2Fx"), "");
}

class AlbumDoorTest : public test::FakeServiceTest {
protected:
    void SetUp() override {
        FakeServiceTest::SetUp();
        fake.AddUser(fake::SampleUser("3003", 2, 5));
        request.log = [this](const std::string& line) { log += line + "\n"; };
    }
    ServiceRequest request;
    std::string log;
};

TEST_F(AlbumDoorTest, AutoFallsBackToTheAlbumTabAndPhotoServiceOnlyDoesNot) {
    // A body that is no album list and no login page: no usable answer.
    fake.AddFault("/albums/get_all", fake::Fault{.html_instead = true});
    Cookie token;
    token.domain = "127.0.0.1";
    token.name = "XSRF-TOKEN";
    token.value = "tok3n";
    CookieJar::Shared().SetCookie(token);
    const AlbumListing tab = ListAlbums("3003", "", request);
    EXPECT_EQ(tab.problem, ListingProblem::kNone);
    ASSERT_EQ(tab.albums.size(), 3u);
    EXPECT_EQ(tab.albums[0].name, "全部图片");
    EXPECT_EQ(tab.albums[0].key, "page:wall");
    EXPECT_EQ(tab.albums[1].name, "微博配图");
    EXPECT_EQ(log, "相册服务无法获取相册列表，改从相册页获取\n");
    const fake::RecordedRequest wall = fake.Requests().back();
    EXPECT_EQ(wall.Header("x-requested-with"), "XMLHttpRequest");
    EXPECT_EQ(wall.Header("referer"), fake.BaseUrl() + "/u/3003");
    EXPECT_EQ(wall.Header("x-xsrf-token"), "tok3n");

    fake.ClearRequests();
    const AlbumListing photo_only = ListAlbums("3003", "photo", request);
    EXPECT_EQ(photo_only.problem, ListingProblem::kNoAnswer);
    EXPECT_EQ(photo_only.reason, "127.0.0.1:" + std::to_string(fake.port()) + " 的回答无法识别");
    EXPECT_EQ(fake.CountRequests("/ajax/"), 0);

    // Both doors closed: the photo service's finding stands.
    fake.AddFault("/ajax/profile/getImageWall", fake::Fault{.html_instead = true});
    EXPECT_EQ(ListAlbums("3003", "", request).reason, photo_only.reason);

    // Logged out, both doors say so: the login line. So it is when the photo
    // service has no usable answer and the album tab says {"ok":-100}: the
    // login is what the user can act on.
    fake.ClearFaults();
    fake.SetRequireLogin(true);
    EXPECT_EQ(ListAlbums("3003", "", request).problem, ListingProblem::kLoginNeeded);
    fake.AddFault("/albums/get_all", fake::Fault{.html_instead = true});
    EXPECT_EQ(ListAlbums("3003", "", request).problem, ListingProblem::kLoginNeeded);
    CookieJar::Shared().Clear();
}

TEST_F(AlbumDoorTest, ARefusedConnectionIsSaidPlainly) {
    ServiceAddresses closed = CurrentService();
    closed.hosts[std::string(kPhotoServiceHost.setting)] = "127.0.0.1:1";
    SetCurrentService(closed);
    const AlbumListing listing = ListAlbums("3003", "photo", request);
    EXPECT_EQ(listing.problem, ListingProblem::kNoAnswer);
    EXPECT_EQ(listing.reason, "无法连接到 127.0.0.1:1（Connection refused）");

    // Through a proxy that cannot be reached, the proxy is named, from the
    // setting or from the environment, unless no_proxy exempts the host.
    SetCurrentService(
        ServiceAddresses{.home_page = fake.BaseUrl() + "/", .hosts = {{std::string(kPhotoServiceHost.setting), fake.BaseUrl()}}});
    const std::string refused = "无法连接到代理 127.0.0.1:1（Connection refused）";
    SetProxySetting("http://someone:secret@127.0.0.1:1");
    EXPECT_EQ(ListAlbums("3003", "photo", request).reason, refused);
    SetProxySetting("");
    ::setenv("http_proxy", "127.0.0.1:1", 1);
    EXPECT_EQ(ListAlbums("3003", "photo", request).reason, refused);
    ::setenv("no_proxy", "localhost,127.0.0.1", 1);
    EXPECT_EQ(ListAlbums("3003", "photo", request).problem, ListingProblem::kNone);
    ::unsetenv("http_proxy");
    ::unsetenv("no_proxy");
}

TEST(AlbumTab, AnAnswerIsReadForSoManyEntriesAndNoMore) {
    std::string wall = R"({"ok":1,"data":{"since_id":"1","list":[)";
    std::string post = R"({"ok":1,"created_at":"Wed May 14 00:53:12 +0800 2014","pic_ids":[)";
    for (int i = 0; i < 1500; ++i) {
        wall += (i ? "," : "") + std::string(R"({"pid":"p)") + std::to_string(i) + R"(","mid":"1"})";
        if (i < 150) post += (i ? "," : "") + std::string(R"("p)") + std::to_string(i) + R"(")";
    }
    const std::optional<AlbumTabPage> page = ReadAlbumTabPage(wall + "]}}");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->items.size(), kMaxEntriesPerPage);
    EXPECT_EQ(page->left_out, 500u);
    const std::optional<Post> read = ReadPost(post + "]}");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pictures.size(), kMaxPicturesPerPost);
    EXPECT_EQ(read->left_out, 50u);
}

}  // namespace
}  // namespace wa
