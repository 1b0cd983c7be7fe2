// Placeholder until its behaviour is built; the file keeps its name.
// The identity of the library and its control class.
namespace qph::server {}
