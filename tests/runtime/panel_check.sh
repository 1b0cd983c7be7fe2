#!/usr/bin/env bash
# qph-panel --check on the demo plant, its Modbus configuration, and a copy of the demo plant
# broken in one way per case: each case names its exit status and the line it must print.
source "$(dirname "$0")/panel_on_demo_copies.sh" "$@"

# check NAME STATUS EXPECTED-LINE-END TARGET [COMMAND]: COMMAND breaks a fresh copy of the demo
# plant in $p; TARGET is the folder or project file to check, below $p. The check runs at the
# project's screen width, or at $width where it is set.
check() {
    local name="$1" status="$2" expected="$3" target="$4" break="${5:-}"
    local p="$work/$name"
    cp -r "$demo" "$p" && rm -rf "$p/run"
    (cd "$p" && eval "$break") || { echo "$name: the case cannot be set up"; failed=1; return; }
    local got=0
    QT_QPA_PLATFORM=offscreen timeout 30 "$panel" --check ${width:+--resolution "$width"} "$p/$target" \
        >"$work/out.txt" 2>"$work/err.txt" || got=$?
    if [[ "$got" != "$status" ]] || ! grep -q -F -x -e "$expected" <(sed -e 's|^qph-panel: ||' -e "s|^$p/||" "$work/out.txt" "$work/err.txt"); then
        echo "$name: exit $got (expected $status), expected the line: $expected"
        cat "$work/out.txt" "$work/err.txt"
        failed=1
    fi
}

check demo-plant 0 'Demo plant: no problems' .
check modbus-demo 0 'Demo plant on Modbus: no problems' project-modbus.toml
check misspelt-key 1 'project.toml:9: project: unknown key "screen_widht"; did you mean "screen_width"?' . \
    "sed -i 's/^screen_width/screen_widht/' project.toml"
# The row appended to the demo's table, wherever the table ends.
appended=$(($(wc -l <"$demo/texts.csv") + 1))
check latin-1-texts 1 "texts.csv: row $appended, column 2: not UTF-8 (byte \\xE4); save the table as UTF-8" . \
    "printf '@x,Tr\xe4ger,Carrier,x\n' >>texts.csv"
check missing-cell 1 "texts.csv: row $appended has 3 cells; the header has 4 (id and one per language), an empty text is an empty cell" . \
    "printf '@x,Tr\xc3\xa4ger,Carrier\n' >>texts.csv"
check semicolons 1 'texts.csv: row 1: the table is separated by semicolons; separate its cells by commas' . \
    "printf 'id;de;en;ar\n' >texts.csv"
check identifier-missing 1 'texts.csv: @QuenloParameterHandling.State.7 is not in the table; the operator sees the identifier itself' . \
    "sed -i '/State\.7,/d' texts.csv"
check text-missing-in-a-language 1 'texts.csv:28: @QuenloParameterHandling.State.7 has no text in "en"; the operator sees the "de" text' . \
    "sed -i 's/,Repeating the transfer,/,,/' texts.csv"
check slot-beyond-the-line 1 'project.toml:32: pages[1].slots[1].maschine: machine 4, but parameter<.maschinenanzahl> is 3; name a machine from 1 to 3' . \
    "sed -i 's/maschine = 1 }/maschine = 4 }/' project.toml"
check form-missing 1 'project.toml:44: pages[3].form: "pages/machine_3.ui" cannot be read; name a .ui file of the project' . \
    "rm pages/machine_3.ui"
check form-not-a-form 1 'pages/machine_3.ui: page "M3" cannot be shown: An error has occurred while reading the UI file at line 1, column 1: Start tag expected.' . \
    "echo 'not a form' >pages/machine_3.ui"
# A control dropped on Designer's default 400 x 300 form at its 1280-pixel size.
clipped_form='<ui version="4.0"><widget class="QWidget" name="Form">
 <property name="geometry"><rect><x>0</x><y>0</y><width>400</width><height>300</height></rect></property>
 <widget class="qph::designer::ParameterHWidget" name="parameterH">
  <property name="geometry"><rect><x>0</x><y>0</y><width>1180</width><height>710</height></rect></property>
 </widget></widget></ui>'
check form-clips-its-control 1 'pages/machine_3.ui: page "M3": control "parameterH" (1180 x 710 at 0, 0) is clipped by its container "Form" (400 x 300): 780 px beyond its right edge, 410 px beyond its bottom edge' . \
    'printf "%s\n" "$clipped_form" >pages/machine_3.ui'
check form-of-too-many-controls 1 'pages/machine_3.ui: page "M3" cannot be shown: the form holds 65 ParameterH controls, over the limit of 64' . \
    "{ head -n 7 pages/machine_3.ui; for i in \$(seq 65); do echo '<widget class=\"qph::designer::ParameterHWidget\" name=\"m'\$i'\"/>'; done;
       tail -n +14 pages/machine_3.ui; } >many.ui && mv many.ui pages/machine_3.ui"
# Files a form names are the project's, read beneath its folder: never a name outside it, never
# a FIFO, which once held the check in open() for good.
mkfifo "$work/fifo"
pixmap_form() {
    printf '%s\n' '<ui version="4.0"><widget class="QWidget" name="Form">' \
        "<widget class=\"QLabel\" name=\"logo\"><property name=\"pixmap\"><pixmap>$1</pixmap></property></widget>" \
        '</widget></ui>' >pages/machine_3.ui
}
check form-names-a-file-outside 1 "pages/machine_3.ui: page \"M3\" cannot be shown: pages/machine_3.ui, line 2: the file \"$work/fifo\" leads out of its folder" . \
    "pixmap_form '$work/fifo'"
check form-names-a-fifo 1 'pages/machine_3.ui: page "M3" cannot be shown: pages/machine_3.ui, line 2: the file "logo.gif" is no regular file' . \
    "mkfifo pages/logo.gif && pixmap_form logo.gif"
check form-names-a-picture 0 'Demo plant: no problems' . "pixmap_form ../Standard/OK_1280.gif"
# Nesting as deep as the report's 20,000 frames (over a minute in QUiLoader) is refused at once,
# where the form passes the limit; so are more widgets than any page holds.
nested_form() {
    echo '<ui version="4.0">'
    for i in $(seq "$1"); do echo "<widget class=\"QFrame\" name=\"f$i\">"; done
    for i in $(seq "$1"); do echo '</widget>'; done
    echo '</ui>'
}
check form-nested-too-deep 1 'pages/machine_3.ui: page "M3" cannot be shown: pages/machine_3.ui, line 257: the form nests deeper than 256 elements' . \
    "nested_form 20000 >pages/machine_3.ui"
check form-of-too-many-widgets 1 'pages/machine_3.ui: page "M3" cannot be shown: pages/machine_3.ui, line 5002: the form holds more than 5000 widgets' . \
    "{ echo '<ui version=\"4.0\">'; echo '<widget class=\"QWidget\" name=\"Form\">';
       for i in \$(seq 6000); do echo '<widget class=\"QLabel\" name=\"l'\$i'\"/>'; done; echo '</widget></ui>'; } >pages/machine_3.ui"
check tag-value 1 'project.toml:51: tags[1].value: does not fit type "integer" (Type mismatch)' . \
    "sed -i '51s/value = 3/value = \"three\"/' project.toml"
check picture-missing 1 'Standard/OK_1280.gif: missing (the OK key at 1280 pixels)' . \
    "rm Standard/OK_1280.gif"
check picture-of-a-form-width-missing 1 'Standard/MachineSymbol_M2_800.gif: missing (machine M2 at 800 pixels)' . \
    "rm Standard/MachineSymbol_M2_800.gif"
check picture-unreadable 1 'Standard/MachineSymbol_M2_1280.gif: cannot be read as a picture (machine M2 at 1280 pixels): Unsupported image format' . \
    "echo 'not a picture' >Standard/MachineSymbol_M2_1280.gif"
# A page name that once took 1.5 GB to paint; the error does not repeat it.
check page-name-over-its-limit 1 'project.toml:31: pages[1].name: 1000000 characters, over the limit of 128' . \
    "{ head -n 30 project.toml; printf 'name = \"'; head -c 1000000 /dev/zero | tr '\\0' x; printf '\"\\n';
       tail -n +32 project.toml; } >long.toml && mv long.toml project.toml"
check modbus-overlap 1 'project-modbus.toml:80: modbus.controllers[1]: "Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs>" and "extra" share register 6' project-modbus.toml \
    "sed -i '85a tags = [{ name = \"extra\", register = 6 }]' project-modbus.toml"
# Every handshake member of a machine a page follows is a tag or a controller's register; a
# misspelt one left the panel reporting an unknown process variable on every poll while the
# control kept its last texts.
statsu="sed -i 's/mM2_mw_ph_status>/mM2_mw_ph_statsu>/' project.toml"
check handshake-member-misspelt 1 'pages/machines_1_2.ui:15: page "M1 + M2", control "machine2" follows machine M2: no tag and no controller provides "Ch1.M2_T_rezept<.mM2_mw_ph_status>" (line 121 of project.toml names "Ch1.M2_T_rezept<.mM2_mw_ph_statsu>")' . "$statsu"
check handshake-tag-misspelt 1 'project.toml:121: tags[17].name: "Ch1.M2_T_rezept<.mM2_mw_ph_statsu>" is no member of machine M2'"'"'s handshake; did you mean "Ch1.M2_T_rezept<.mM2_mw_ph_status>"?' . "$statsu"
check handshake-tag-swapped-letters 1 'project.toml:109: tags[14].name: "Ch1.M1_T_rezept<.mM1_mw_hp_bits_zs>" is no member of machine M1'"'"'s handshake; did you mean "Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs>"?' . \
    "sed -i 's/mM1_mw_ph_bits_zs>/mM1_mw_hp_bits_zs>/' project.toml"
check handshake-tag-of-no-member 1 'project.toml:141: tags[22].name: "Ch1.M3_T_rezept<.mM3_mw_ph_apparatus>" is no member of machine M3'"'"'s handshake' . \
    "sed -i 's/mM3_mw_ph_apparat>/mM3_mw_ph_apparatus>/' project.toml"
check handshake-member-of-a-slot-missing 1 'project.toml:32: pages[1].slots[1]: page "Line" follows machine M1: no tag and no controller provides "Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs>"' . \
    "sed -i 's/Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs>/Ch1.M1_spare/' project.toml"
check handshake-member-on-a-controller 0 'Demo plant: no problems' . \
    "sed -i 's/Ch1.M2_T_rezept<.mM2_mw_ph_status>/Ch1.M2_spare/' project.toml &&
     printf '[[modbus.controllers]]\nhost = \"127.0.0.1\"\nport = 1502\ntags = [{ name = \"Ch1.M2_T_rezept<.mM2_mw_ph_status>\", register = 2 }]\n' >>project.toml"
check handshake-of-another-controller 1 'project-modbus.toml:32: pages[1].slots[1]: page "Line" follows machine M1: no tag and no controller provides "Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs>"' project-modbus.toml \
    "sed -i 's/designation = \"M1\"/designation = \"M4\"/' project-modbus.toml"
check run-folder-not-writable 1 'texts.csv/run: the run folder cannot be written (Not a directory); give project.run_folder or --run-folder a folder the panel may write' . \
    "sed -i 's|^screen_width = 1280|&\\nrun_folder = \"texts.csv/run\"|' project.toml"
# Pages that do not fit the screen are notes: the panel scrolls them, or leaves them out.
check page-wider-than-the-screen 0 'pages/machines_1_2.ui: note: page "M1 + M2" is 1490 x 426 pixels, 210 pixels wider than the 1280 x 1024 screen; the panel scrolls it' . \
    "sed -i 's|<width>747</width><height>848</height>|<width>1490</width><height>426</height>|; s|<x>5</x><y>427</y>|<x>748</x><y>5</y>|' pages/machines_1_2.ui"
width=1024 check page-taller-than-the-screen 0 'pages/machines_1_2.ui: note: page "M1 + M2" is 747 x 848 pixels, 80 pixels taller than the 1024 x 768 screen; the panel scrolls it' .
width=800 check page-for-a-wider-screen 0 'pages/machine_3.ui: note: page "M3" is laid out for 1280 pixels and not offered on the 800-pixel screen' .
check no-project-file 2 'project.toml: the project file cannot be read' . "rm project.toml"
check not-toml 2 'project.toml:1: Error while parsing root table: expected keys, tables, whitespace or comments, saw '"'"'?'"'"'' . \
    "sed -i '1i ?' project.toml"
# A check writes nothing: the demo plant keeps its run data in the user's state folder, which is
# missing before the check and must still be missing after it, and the project gains no file.
XDG_STATE_HOME="$work/state" check writes-nothing 0 'Demo plant: no problems' .
if [[ -e "$work/state" ]]; then
    echo "writes-nothing: --check made the state folder:"; find "$work/state"; failed=1
fi
if ! diff <(cd "$demo" && find . -path ./run -prune -o -print | sort) <(cd "$work/writes-nothing" && find . | sort); then
    echo "writes-nothing: --check changed the project's files (above)"; failed=1
fi
exit "$failed"
