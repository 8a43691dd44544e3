# args: --trace --link sim
# env: VANTEL_SIM_LATENCY_MS=0 VANTEL_SIM_CLOCK_MS=0
# A variable of the simulated controller: the program override $OV_PRO shown, set to 50
# and shown again. Field 1 names the variable, field 2 holds the value to set. --trace
# prints every call the console makes on the link ("call:"), each box it shows is "box:".
# The env header makes the simulated controller answer at once, alike on every run.
field 1 $OV_PRO
field 2
menu Variablen > Show
wait
field 2 50
menu Variablen > Set
wait
field 2
menu Variablen > Show
wait
