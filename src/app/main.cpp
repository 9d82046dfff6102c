#include "Startup.h"

// The build names the data folder of each executable made from this main (empty: the user's).
int main(int argc, char** argv) { return app::run(argc, argv, QStringLiteral(QUENLO_DATA_FOLDER)); }
