// Anchor of the test-support library (helpers live mostly in headers).
namespace olvex::test {}
