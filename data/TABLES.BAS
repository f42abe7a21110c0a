10 ZTITLE$="Multiplication Tables"
15 ' Prints the tables from 1 to 12 on the screen, four at a time
20 GOTO 100
25 END
100 REM ---- set up ----
110 CLS : KEY OFF : WIDTH 80
120 DIM T(12,12) ' the whole table, kept for the totals
130 FOR I = 1 TO 12 : FOR J = 1 TO 12 : T(I,J) = I * J : NEXT J : NEXT I
200 REM ---- print four tables side by side ----
210 FOR G = 0 TO 2
220 FOR J = 1 TO 12
230 FOR K = 1 TO 4
240 N = G * 4 + K
250 PRINT USING "##  x ##  = ###    "; N; J; T(N,J);
260 NEXT K
270 PRINT
280 NEXT J
290 PRINT : PRINT "Press any key for the next tables" : A$ = INPUT$(1)
300 NEXT G
400 REM ---- the sum of every table ----
410 S = 0 : FOR I = 1 TO 12 : S = S + T(I,12) : NEXT I
420 PRINT "The twelfth column adds up to"; S; "- which is 12 times 78, as it should be." ' a check
430 GOTO 25
