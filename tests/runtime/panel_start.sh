#!/usr/bin/env bash
# qph-panel's start never holds up the run: a missing picture whose box nobody closes still ends
# with --seconds, a page that cannot be shown says so in the report log, and so does a page whose
# form cuts a control off.
source "$(dirname "$0")/panel_on_demo_copies.sh" "$@"
cp -r "$demo" "$work/plant" && rm -rf "$work/plant/run"

rm "$work/plant/Standard/MachineSymbol_M1_1280.gif"
# QPH_MSGBOX_AUTOCLOSE=0 keeps the control's modal box open, as an operator who is away would.
status=0
QPH_MSGBOX_AUTOCLOSE=0 QT_QPA_PLATFORM=offscreen timeout 20 "$panel" --seconds 3 --run-folder "$work/run1" "$work/plant" \
    >"$work/out1.txt" 2>&1 || status=$?
if [[ "$status" != 0 ]]; then
    echo "a run with an open picture box did not end by its --seconds (exit $status):"; cat "$work/out1.txt"; failed=1
fi

echo 'not a form' >"$work/plant/pages/machine_3.ui"
QT_QPA_PLATFORM=offscreen timeout 20 "$panel" --seconds 1 --page M3 --run-folder "$work/run2" "$work/plant" \
    >"$work/out2.txt" 2>&1 || { echo "the panel failed on a page it cannot show:"; cat "$work/out2.txt"; failed=1; }
expected='qph-panel: page "M3" cannot be shown: An error has occurred while reading the UI file at line 1, column 1: Start tag expected.'
if ! grep -q -F -e "$expected" "$work/run2/reports.log"; then
    echo "reports.log lacks: $expected"; cat "$work/run2/reports.log"; failed=1
fi
# A control dropped on Designer's default 400 x 300 form at the control's 1280-pixel size.
cat >"$work/plant/pages/machine_3.ui" <<'FORM'
<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Form</class>
 <widget class="QWidget" name="Form">
  <property name="geometry"><rect><x>0</x><y>0</y><width>400</width><height>300</height></rect></property>
  <widget class="qph::designer::ParameterHWidget" name="parameterH">
   <property name="geometry"><rect><x>0</x><y>0</y><width>1180</width><height>710</height></rect></property>
   <property name="Maschine"><number>3</number></property>
  </widget>
 </widget>
</ui>
FORM
QT_QPA_PLATFORM=offscreen timeout 20 "$panel" --seconds 1 --page M3 --run-folder "$work/run3" "$work/plant" \
    >"$work/out3.txt" 2>&1 || { echo "the panel failed on a page whose control is clipped:"; cat "$work/out3.txt"; failed=1; }
expected='qph-panel: page "M3": control "parameterH" (1180 x 710 at 0, 0) is clipped by its container "Form" (400 x 300): 780 px beyond its right edge, 410 px beyond its bottom edge'
for told in "$work/run3/reports.log" "$work/out3.txt"; do
    if ! grep -q -F -e "$expected" "$told"; then
        echo "$told lacks: $expected"; cat "$told"; failed=1
    fi
done
exit "$failed"
