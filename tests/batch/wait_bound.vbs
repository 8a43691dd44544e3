# args: --link sim
# env: VANTEL_SIM_LATENCY_MS=60000 VANTEL_SIM_CLOCK_MS=0
# timeout: 300
# status: 1
# A result that does not come within the script's timeout ends the run, naming the job.
field 1 $OV_PRO
menu Variablen > Show
wait
field 1 never
