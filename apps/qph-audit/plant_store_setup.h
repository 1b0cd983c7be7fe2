#pragma once

// `qph-audit setup-plant-store ADMIN_CONNINFO --panel-role ROLE [--print]` and
// `qph-audit add-plant-panel ADMIN_CONNINFO --panel NAME --account ACCOUNT [--panel-role ROLE] [--print]`,
// given the arguments after the subcommand's name; the exit status.
int setupPlantStore(int argc, char **argv);
int addPlantPanel(int argc, char **argv);
