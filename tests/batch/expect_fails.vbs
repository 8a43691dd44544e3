# args: --link sim
# env: VANTEL_SIM_LATENCY_MS=0 VANTEL_SIM_CLOCK_MS=0
# status: 1
# A box that does not come within its bound ends the run, saying what came instead.
field 1 $OV_PRO
menu Variablen > Show
expect box /^50$/ within 300
field 1 never
