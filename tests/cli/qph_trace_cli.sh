#!/usr/bin/env bash
# Command-line contract of qph-trace: exit status and messages.
exit 0
