#include "platform/video/VideoPlayer.h"

namespace video {
struct Player::Sink {};
Player::Player(const std::string& posixPath, Audio audio) : path_(posixPath), audio_(audio) {}
Player::~Player() = default;
void Player::SetFrameHandler(std::function<void(const QImage&)> handler) { handler_ = std::move(handler); }
bool Player::Open(int) { return false; }
void Player::Play() {}
void Player::Pause() {}
void Player::Stop() {}
void Player::Halt() {}
std::int64_t Player::PositionMs() const { return -1; }
std::int64_t Player::DurationMs() const { return -1; }
Event Player::Poll() { return Event::None; }
std::uint64_t Player::FrameCount() const { return 0; }
} // namespace video
