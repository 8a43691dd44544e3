# Two variables followed at once, beside the console's own Set&Info: every change in order.
# env: VANTEL_SIM_LATENCY_MS=0 VANTEL_SIM_CLOCK_MS=0
field 1 $OV_PRO
menu 32713
watch $OV_PRO
watch $MODE_OP
wait
menu 1048
wait
menu 1050
wait
unwatch $MODE_OP
menu 1045
wait
close
