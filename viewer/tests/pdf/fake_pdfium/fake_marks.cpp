// What tells the fake libraries apart: FPDF_GetPageCount answers the library's number, and
// FPDF_InitLibrary counts its calls in qv_fake_init_calls.
extern "C" {
__attribute__((visibility("default"))) int qv_fake_init_calls = 0;
__attribute__((visibility("default"))) void FPDF_InitLibrary() { ++qv_fake_init_calls; }
__attribute__((visibility("default"))) int FPDF_GetPageCount(void*) { return QV_FAKE_MARK; }
}
