// Keeps the shared helper library non-empty while it has no other sources.
namespace pufkin_common {
int LibraryVersion() { return 1; }
}  // namespace pufkin_common
