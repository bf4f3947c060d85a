/* libdorka.so, as the payroll suite's menu loads it: the one procedure it calls. C and C++. */
#ifndef DORKA_DORKA_H
#define DORKA_DORKA_H

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the window "Generacion Plano para Curva Salarial" on the calling thread and returns when
   it is closed, with the response code in the suite's GLOBALRESPONSE. The database is the one the
   environment variable DORKA_DATABASE names (sqlite:PATH, a path, or postgresql://...). */
__attribute__((visibility("default"))) void DORKA(void);

#ifdef __cplusplus
}
#endif

#endif
