// DOS text read in requests of changing sizes: small ones go through the
// host's block, large ones straight into the caller's buffer, and the text
// comes out the same, in order, whichever way each part went.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_child.h"
#include "platform/host/host_run.h"

namespace {

TEST(HostDosText, RequestsOfChangingSizesGiveTheTextInOrder) {
    host_test::TempFolder dir;
    platform::HostRun run;
    std::string file;
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        file += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
        text += "line " + std::to_string(i) + "\n";
    }
    file += "\r\r\x1a after the end\n";
    host_test::writeFile(dir / "t.txt", file);

    int h = run.dos.openText((dir / "t.txt").string());
    ASSERT_GE(h, 0);
    const std::size_t sizes[] = {5, 40000, 1, 9000, 3, 65536, 8191, 100000};
    std::vector<char> buffer(100000);
    std::string got;
    for (std::size_t i = 0;; ++i) {
        std::size_t n = run.dos.readText(h, buffer.data(), sizes[i % std::size(sizes)]);
        if (n == 0) {
            break;
        }
        got.append(buffer.data(), n);
    }
    run.dos.close(h);
    EXPECT_EQ(got, text);
}

}  // namespace
