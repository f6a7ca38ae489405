// packet_output_test.cpp - a packet ended for a sync elsewhere: the
// descriptor handed over holds every byte appended (small appends, one
// larger than the block, the end of the packet), and a failed write is
// reported instead of a descriptor.

#include "ftn/packet_output.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "ftn/packet_writer.h"
#include "support/test_support.h"

namespace {

using namespace std::string_literals;

TEST(PacketOutput, EndPacketHandsOverTheWholePacket) {
    constexpr size_t kBlock = 4096;
    const struct {
        const char *name;
        std::string first, second;
    } rows[] = {
        {"within the block", "header", "text"},
        {"across the block", std::string(kBlock - 3, 'a'), "bcdef"},
        {"larger than the block", "h", std::string(3 * kBlock + 17, 'x')},
    };
    qvtest::TempDir dir;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::string path = dir / row.name;
        qv::PacketOutput packet(kBlock);
        packet.Start(qv::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644)));
        ASSERT_TRUE(packet.IsOpen());
        packet.Append(row.first);
        packet.Append(row.second);
        qv::UniqueFd fd;
        ASSERT_TRUE(qv::EndPacket(packet, fd));
        EXPECT_FALSE(packet.IsOpen());
        ASSERT_TRUE(fd);
        // Everything is written before the descriptor leaves.
        EXPECT_EQ(row.first + row.second + "\0\0"s, qvtest::ReadFile(path));
        EXPECT_TRUE(fd.Close());
    }
}

TEST(PacketOutput, EndPacketReportsAFailedWrite) {
    qvtest::TempDir dir;
    std::string path = dir / "read-only";
    qvtest::WriteFile(path, "");
    qv::PacketOutput packet;
    packet.Start(qv::UniqueFd(::open(path.c_str(), O_RDONLY)));  // writes fail
    packet.Append("header");
    qv::UniqueFd fd;
    EXPECT_FALSE(qv::EndPacket(packet, fd));
    EXPECT_FALSE(fd);
    EXPECT_FALSE(packet.IsOpen());
    EXPECT_EQ(EBADF, packet.Error());
}

}  // namespace
