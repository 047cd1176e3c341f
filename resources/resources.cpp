// The library carries only compiled-in resources; this unit gives it an object of its own.
namespace LqxResources {
int version() { return 1; }
}
