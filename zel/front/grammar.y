/* Grammar of Zel commands.
 *
 * One call of yyparse reads one command: a corpus command (a query, a set
 * expression or a corpus name, optionally named with "ID ="), one of the
 * interactive commands, an unlock, "exit", or an empty command; the rule
 * "line" accepts as soon as the command is complete, so the parser never
 * reads beyond its ";".
 *
 * Every action is one call into the builders and command actions (the
 * result, target and dump commands, the stubs of pending_actions.h, the
 * grammar's own pieces in grammar_actions.h).
 * They test generate_code themselves; a syntax error clears it, and the
 * rule "command: error" skips the rest of the command (synchronize) and
 * rejects it.
 *
 * Ownership: string tokens are new strings.  The query builders own the
 * strings passed to them; every other action borrows, and the rule frees
 * the string after the call.  Whatever an error leaves on the stack is
 * freed by the %destructor declarations, so a mid-rule action that hands a
 * string over clears its stack slot.
 *
 * The order of the token declarations fixes the token codes (258 on) and
 * the symbol numbers that order the expected tokens of a syntax error
 * message; the single-character tokens follow in their own order.
 */

%define parse.error custom
%define parse.trace

%code requires {
#include "zel/eval/evaltree.h"
#include "zel/front/grammar_actions.h"
#include "zel/front/lexer.h"
#include "zel/front/parser.h"
#include "zel/front/query_builders.h"
#include "zel/output/tabulation.h"
#include "zel/results/sorting.h"
}

%code {
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "cl/bitfields.h"
#include "cl/memory.h"
#include "cl/random.h"
#include "zel/eval/evaltree.h"
#include "zel/front/access_lists.h"
#include "zel/front/bookkeeping.h"
#include "zel/front/constraint_builders.h"
#include "zel/front/corpus_commands.h"
#include "zel/front/dump_commands.h"
#include "zel/front/input.h"
#include "zel/front/macros.h"
#include "zel/front/options.h"
#include "zel/front/query_builders.h"
#include "zel/front/result_commands.h"
#include "zel/front/target_commands.h"
#include "zel/front/variable_commands.h"
#include "zel/front/variables.h"
#include "zel/output/context_descriptor.h"
#include "zel/output/messages.h"
#include "zel/output/streams.h"
#include "zel/output/tabulation.h"
#include "zel/results/matchlist.h"
#include "zel/results/ranges.h"
#include "zel/results/sorting.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

int generate_code = 1;
int exit_zel = 0;
int within_gc = 0;
int query_lock_violation = 0;
SearchContext expansion = {0, 0, nullptr, 0};
}

%union {
  char *strval;
  int ival;
  double fval;
  CorpusList *cl;
  Evaltree evalt;
  Constraint *boolt;
  ActualParamList *apl;
  zel::Anchor anchor;
  zel::AnchorRange range;
  zel::LineRange lines;
  zel::OptionValue varval;
  zel::VariableSpec varspec;
  zel::TargetBase base;
  zel::AttributeSpec attrspec;
  Redir redir;
  InputRedir in_redir;
  SearchContext context;
  MeetContext meet;
  SortClause sortclause;
  TabulationItem tabitem;
}

%token <strval> ID QID LABEL STRING FLAG TAGSTART TAGEND VARIABLE IPAddress IPSubnet
%token <ival> INTEGER
%token <fval> DOUBLEFLOAT
%token <ival> FIELD FIELDLABEL ANCHORTAG ANCHORENDTAG SEARCH_STRATEGY
%token TAB_SYM CAT_SYM DEFINE_SYM DIFF_SYM DISCARD_SYM EXPAND_SYM EXIT_SYM FLAT_SYM INTER_SYM
%token JOIN_SYM SUBSET_SYM LEFT_SYM RIGHT_SYM SAVE_SYM SCATTER_SYM SHOW_SYM CD_SYM TO_SYM
%token WITHIN_SYM SET_SYM EXEC_SYM CUT_SYM OCCURS_SYM INFO_SYM GROUP_SYM WHERE_SYM ESCAPE_SYM
%token MEET_SYM UNION_SYM MU_SYM SORT_SYM COUNT_SYM ASC_SYM DESC_SYM REVERSE_SYM BY_SYM
%token FOREACH_SYM ON_SYM YES_SYM OFF_SYM NO_SYM SLEEP_SYM REDUCE_SYM MAXIMAL_SYM WITH_SYM
%token WITHOUT_SYM DELETE_SYM SIZE_SYM DUMP_SYM UNDUMP_SYM TABULATE_SYM NOT_SYM CONTAINS_SYM
%token MATCHES_SYM GCDEL APPEND LET GET NEQ IMPLIES RE_PAREN EOL_SYM ELLIPSIS MATCHALL LCSTART
%token LCEND LCMATCHALL PLUSEQ MINUSEQ UNLOCK_SYM USER_SYM HOST_SYM UNDEFINED_MACRO MACRO_SYM
%token RANDOMIZE_SYM FROM_SYM INCLUSIVE_SYM EXCLUSIVE_SYM NULL_SYM
%token '|' '*' '+' '&' '!' ';' '=' '>' '<' '-' ',' '%' '?' '(' ')' '{' '}' '@' '[' ']' ':' '~'

%left IMPLIES
%left '|'
%left '&'
%precedence '!'

%type <cl> CorpusCommand UnnamedCorpusCommand CYCommand CID OptionalCID CorpusSetExpr SubsetExpr
%type <cl> Query AQuery StandardQuery MUQuery TABQuery
%type <ival> SetOp OptKeep OptNot CutStatement OptNumber OptInteger OptMaxNumber OptDirection
%type <ival> OptionalFlag RegexpOp MvalOp OptionalNot RelOp OptTargetSign OptPercent
%type <ival> SortDirection OptReverse OptionalFIELD OptExpansion OptAscending
%type <ival> OptWithTargetKeyword InclusiveExclusive
%type <ival> NamedWfPattern WordformPattern XMLTag AnchorPoint
%type <strval> OptRefId LabelReference MultiString
%type <evalt> RegWordfExpr RegWordfTerm RegWordfFactor RegWordfPower Repeat
%type <evalt> MUStatement MeetStatement UnionStatement TabPatterns TabOtherPatterns
%type <boolt> ExtConstraint LookaheadConstraint GlobalConstraint BoolExpr RelExpr RelLHS RelRHS
%type <boolt> FunctionCall
%type <apl> FunctionArgList SingleArg
%type <anchor> Anchor
%type <range> TabulationRange SortBoundaries
%type <lines> LineRange
%type <varval> VarValue
%type <varspec> VariableValueSpec
%type <base> OptBase
%type <attrspec> OptAttributeSpec
%type <redir> OptionalRedir Redir
%type <in_redir> OptionalInputRedir InputRedir
%type <context> Description
%type <meet> MeetContext OptDistance
%type <sortclause> SortClause OptionalSortClause
%type <tabitem> TabulationItem

%destructor { free($$); } <strval>
%destructor { free($$.name); } <redir> <in_redir> <attrspec>
%destructor { free($$.text); } <varval> <varspec>
%destructor { free_booltree($$); } <boolt>
%destructor { free_evaltree(&$$); } <evalt>
%destructor { free_argument_list($$); } <apl>
%destructor { FreeSortClause($$); } <sortclause>
%destructor { free_tabulation_item($$); } <tabitem>

%%

line:
    { prepare_parse(); } command       { zel::finish_command(); YYACCEPT; }
  | ';'                                { resetQueryBuffer(); YYACCEPT; }
  | %empty                             { resetQueryBuffer(); }
  ;

command:
    { prepare_input(); } CorpusCommand ';'    { after_CorpusCommand($2); }
  | UNLOCK_SYM INTEGER { if (!zel::unlock($2)) YYABORT; } ';'
  | EOLCmd ';'
  | LockCheck InteractiveCommand ';'
  | LockCheck EXIT_SYM                        { zel::request_exit(); }
  | error                                     { zel::recover_from_syntax_error(); YYABORT; }
  ;

LockCheck:
    %empty                             { if (zel::query_locked()) YYABORT; }
  ;

CorpusCommand:
    UnnamedCorpusCommand
  | ID '=' UnnamedCorpusCommand        { $$ = in_CorpusCommand($1, $3); free($1); }
  ;

UnnamedCorpusCommand:
    CYCommand ReStructure              { $$ = in_UnnamedCorpusCommand($1); }
  ;

CYCommand:
    CID                                { if (zel::query_locked()) YYABORT; $$ = ActivateCorpus($1); }
  | CorpusSetExpr                      { $$ = after_CorpusSetExpr($1); }
  | { prepare_Query(); } Query         { $$ = after_Query($2); }
  ;

InteractiveCommand:
    Showing | Cat | Saving | Discard | Delete | Reduction | OptionSetCmd | VarDefCmd
  | VarPrintCmd | ExecCmd | InfoCmd | GroupCmd | SortCmd | SleepCmd | SizeCmd | DumpCmd
  | UndumpCmd | TabulateCmd | AuthorizeCmd | Macro | ShowMacro | RandomizeCmd
  | ESCAPE_SYM OtherCommand
  ;

OtherCommand:
    %empty
  ;

EOLCmd:
    EOL_SYM                            { zel::print_end_of_line(); }
  ;

/* ---- Interactive commands ------------------------------------------------ */

Cat:
    CAT_SYM OptionalCID OptionalRedir  { do_cat($2, &$3, 0, -1); free($3.name); }
  | CAT_SYM OptionalCID OptFROM INTEGER OptTO INTEGER OptionalRedir
                                       { do_cat($2, &$7, $4, $6); free($7.name); }
  | CAT_SYM CorpusSetExpr OptionalRedir
                                       { zel::cat_set_expression($2, &$3); free($3.name); }
  ;

Saving:
    SAVE_SYM OptionalCID OptionalRedir { do_save($2, &$3); free($3.name); }
  ;

OptionalRedir:
    Redir
  | %empty                             { $$ = Redir{nullptr, nullptr, stdout, 0, 0}; }
  ;

Redir:
    '>' STRING                         { $$ = Redir{$2, "w", nullptr, 0, 0}; }
  | APPEND STRING                      { $$ = Redir{$2, "a", nullptr, 0, 0}; }
  ;

OptionalInputRedir:
    InputRedir
  | %empty                             { $$ = InputRedir{nullptr, stdin, 0}; }
  ;

InputRedir:
    '<' STRING                         { $$ = InputRedir{$2, nullptr, 0}; }
  ;

Showing:
    SHOW_SYM                           { zel::show_corpora(); }
  | SHOW_SYM ID                        { zel::show_named($2); free($2); }
  | SHOW_SYM AttributeSelections
  | SHOW_SYM CD_SYM                    { zel::show_context_descriptor(); }
  ;

AttributeSelections:
    AttributeSelections AttributeSelection
  | AttributeSelection
  ;

AttributeSelection:
    '+' ID                             { do_attribute_show($2, 1); free($2); }
  | '-' ID                             { do_attribute_show($2, 0); free($2); }
  ;

CorpusSetExpr:
    SetOp CID CID                      { if (zel::query_locked()) YYABORT; $$ = do_setop($1, $2, $3); }
  | SubsetExpr
  ;

SetOp:
    JOIN_SYM                           { $$ = 0; }
  | UNION_SYM                          { $$ = 0; }
  | INTER_SYM                          { $$ = 1; }
  | DIFF_SYM                           { $$ = 2; }
  ;

SubsetExpr:
    SUBSET_SYM OptionalCID WHERE_SYM FIELDLABEL
      { do_start_timer(); prepare_do_subset($2, FieldType($4)); next_environment(); }
    ExtConstraint
      { $$ = do_subset(FieldType($4), $6); zel::time_if_valid("Subset computed"); }
  ;

Discard:
    DISCARD_SYM DiscArgs
  ;

DiscArgs:
    DiscArgs CID                       { zel::discard($2); }
  | CID                                { zel::discard($1); }
  ;

VarPrintCmd:
    SHOW_SYM VARIABLE                  { zel::print_variable_command($2); free($2); }
  ;

VarDefCmd:
    DEFINE_SYM VARIABLE VariableValueSpec
                                       { zel::set_variable_command($2, $3); free($2); free($3.text); }
  | DEFINE_SYM VARIABLE PLUSEQ VARIABLE
                                       { zel::add_sub_variables_command($2, 1, $4); free($2); free($4); }
  | DEFINE_SYM VARIABLE MINUSEQ VARIABLE
                                       { zel::add_sub_variables_command($2, 0, $4); free($2); free($4); }
  | DEFINE_SYM VARIABLE '=' VARIABLE   { zel::copy_variable($2, $4); free($2); free($4); }
  ;

VariableValueSpec:
    '<' STRING                         { $$ = zel::VariableSpec{'<', $2}; }
  | '=' STRING                         { $$ = zel::VariableSpec{'=', $2}; }
  | PLUSEQ STRING                      { $$ = zel::VariableSpec{'+', $2}; }
  | MINUSEQ STRING                     { $$ = zel::VariableSpec{'-', $2}; }
  ;

OptionSetCmd:
    SET_SYM ID VarValue                { zel::set_option($2, $3); free($2); free($3.text); }
  | SET_SYM ID                         { zel::show_option($2); free($2); }
  | SET_SYM                            { zel::show_options(); }
  | SET_SYM CID FIELD FIELD            { do_set_target($2, FieldType($3), FieldType($4)); }
  | SET_SYM CID FIELD NULL_SYM         { do_set_target($2, FieldType($3), NoField); }
  | SET_SYM CID FIELD SEARCH_STRATEGY  { begin_target_search($2); }
    ExtConstraint WITHIN_SYM OptDirection OptNumber ID OptBase
      {
        do_set_complex_target($2, FieldType($3), $4, $6, $8, $9, $10, FieldType($11.field),
                              $11.inclusive);
        free($10);
        zel::time_if_valid("``set target ...'' completed");
      }
  ;

OptBase:
    FROM_SYM FIELD InclusiveExclusive  { $$ = zel::TargetBase{$2, $3}; }
  | %empty                             { $$ = zel::TargetBase{MatchField, 0}; }
  ;

InclusiveExclusive:
    INCLUSIVE_SYM                      { $$ = 1; }
  | EXCLUSIVE_SYM                      { $$ = 0; }
  | %empty                             { $$ = 0; }
  ;

VarValue:
    INTEGER                            { $$ = zel::OptionValue{$1, nullptr, false}; }
  | STRING                             { $$ = zel::OptionValue{-1, $1, false}; }
  | ID                                 { $$ = zel::OptionValue{-1, $1, false}; }
  | ON_SYM                             { $$ = zel::OptionValue{1, nullptr, false}; }
  | YES_SYM                            { $$ = zel::OptionValue{1, nullptr, false}; }
  | OFF_SYM                            { $$ = zel::OptionValue{0, nullptr, false}; }
  | NO_SYM                             { $$ = zel::OptionValue{0, nullptr, false}; }
  | INTEGER ID                         { $$ = zel::OptionValue{$1, $2, true}; }
  ;

ExecCmd:
    EXEC_SYM STRING                    { do_exec($2); free($2); }
  ;

InfoCmd:
    INFO_SYM CID                       { do_info($2); }
  | INFO_SYM                           { do_info(current_corpus); }
  ;

GroupCmd:
    GROUP_SYM CID Anchor ID BY_SYM Anchor ID CutStatement OptExpansion OptionalRedir
      {
        do_group($2, FieldType($3.field), $3.offset, $4, FieldType($6.field), $6.offset, $7, $8,
                 $9, &$10);
        free($4); free($7); free($10.name);
      }
  | GROUP_SYM CID Anchor ID FOREACH_SYM Anchor ID CutStatement OptExpansion OptionalRedir
      {
        do_group($2, FieldType($3.field), $3.offset, $4, FieldType($6.field), $6.offset, $7, $8,
                 $9, &$10);
        free($4); free($7); free($10.name);
      }
  | GROUP_SYM CID Anchor ID CutStatement OptExpansion OptionalRedir
      {
        do_group2($2, FieldType($3.field), $3.offset, $4, $5, $6, &$7);
        free($4); free($7.name);
      }
  ;

OptExpansion:
    EXPAND_SYM                         { $$ = 1; }
  | %empty                             { $$ = 0; }
  ;

TabulateCmd:
    TABULATE_SYM CID { free_tabulation_list(); } TabulationItems OptionalRedir
      { print_tabulation($2, 0, 2147483647, &$5); free($5.name); }
  | TABULATE_SYM CID { free_tabulation_list(); } OptFROM INTEGER OptTO INTEGER TabulationItems
    OptionalRedir
      { print_tabulation($2, $5, $7, &$9); free($9.name); }
  ;

TabulationItems:
    TabulationItem                     { append_tabulation_item($1); }
  | TabulationItems ',' TabulationItem { append_tabulation_item($3); }
  ;

TabulationItem:
    TabulationRange OptAttributeSpec
      {
        $$ = make_tabulation_item($2.name, $2.flags, FieldType($1.first.field), $1.first.offset,
                                  FieldType($1.last.field), $1.last.offset);
      }
  ;

TabulationRange:
    Anchor                             { $$ = zel::make_range($1, $1); }
  | Anchor OptELLIPSIS Anchor          { $$ = zel::make_range($1, $3); }
  ;

OptAttributeSpec:
    ID OptionalFlag                    { $$ = zel::AttributeSpec{$1, $2}; }
  | %empty                             { $$ = zel::AttributeSpec{nullptr, 0}; }
  ;

SortCmd:
    SORT_SYM OptionalCID OptionalSortClause
                                       { zel::sort_command($2, $3); }
  | SORT_SYM OptionalCID RANDOMIZE_SYM OptInteger
                                       { zel::randomize_command($2, $4); }
  | COUNT_SYM OptionalCID SortClause CutStatement OptionalRedir
                                       { zel::count_command($2, $3, $4, &$5); free($5.name); }
  ;

OptionalSortClause:
    SortClause
  | %empty                             { $$ = nullptr; }
  ;

SortClause:
    BY_SYM ID OptionalFlag SortBoundaries SortDirection OptReverse
      {
        $$ = make_sort_clause($2, $3, FieldType($4.first.field), $4.first.offset,
                              FieldType($4.last.field), $4.last.offset, $5, $6);
      }
  ;

SortBoundaries:
    OptON Anchor                       { $$ = zel::make_range($2, $2); }
  | OptON Anchor OptELLIPSIS Anchor    { $$ = zel::make_range($2, $4); }
  | %empty
      { $$ = zel::make_range(zel::make_anchor(MatchField, 0), zel::make_anchor(MatchEndField, 0)); }
  ;

SortDirection:
    ASC_SYM                            { $$ = 1; }
  | DESC_SYM                           { $$ = 0; }
  | %empty                             { $$ = 1; }
  ;

OptReverse:
    REVERSE_SYM                        { $$ = 1; }
  | %empty                             { $$ = 0; }
  ;

Reduction:
    REDUCE_SYM OptionalCID TO_SYM INTEGER OptPercent
                                       { do_reduce($2, $4, $5); }
  | REDUCE_SYM OptionalCID TO_SYM MAXIMAL_SYM MATCHES_SYM
                                       { RangeSetop($2, 3, nullptr, nullptr); }
  | CUT_SYM OptionalCID INTEGER        { zel::cut_lines($2, $3); }
  | CUT_SYM OptionalCID INTEGER INTEGER
                                       { do_cut($2, $3, $4); }
  ;

OptPercent:
    '%'                                { $$ = 1; }
  | %empty                             { $$ = 0; }
  ;

Delete:
    DELETE_SYM OptionalCID WITH_SYM FIELD
                                       { zel::delete_lines($2, FieldType($4), 2); }
  | DELETE_SYM OptionalCID WITHOUT_SYM FIELD
                                       { zel::delete_lines($2, FieldType($4), 3); }
  | DELETE_SYM OptionalCID LineRange   { zel::delete_line_range($2, $3); }
  ;

LineRange:
    INTEGER                            { $$ = zel::LineRange{$1, $1}; }
  | INTEGER ELLIPSIS INTEGER           { $$ = zel::LineRange{$1, $3}; }
  ;

SleepCmd:
    SLEEP_SYM INTEGER                  { do_sleep($2); }
  ;

SizeCmd:
    SIZE_SYM CID OptionalFIELD         { do_size($2, FieldType($3)); }
  | SIZE_SYM VARIABLE                  { zel::print_variable_size_command($2); free($2); }
  ;

DumpCmd:
    DUMP_SYM CID OptionalRedir         { do_dump($2, 0, 2147483647, &$3); free($3.name); }
  | DUMP_SYM CID OptFROM INTEGER OptTO INTEGER OptionalRedir
                                       { do_dump($2, $4, $6, &$7); free($7.name); }
  ;

UndumpCmd:
    UNDUMP_SYM ID OptWithTargetKeyword OptAscending OptionalInputRedir
      { do_undump($2, $3, $4 == 0, &$5); free($2); free($5.name); }
  ;

OptAscending:
    ASC_SYM                            { $$ = 1; }
  | %empty                             { $$ = 0; }
  ;

OptWithTargetKeyword:
    %empty                             { $$ = 0; }
  | WITH_SYM FIELD                     { $$ = zel::undump_extension($2, -1); if ($$ < 0) YYERROR; }
  | WITH_SYM FIELD FIELD               { $$ = zel::undump_extension($2, $3); if ($$ < 0) YYERROR; }
  ;

AuthorizeCmd:
    USER_SYM ID STRING { add_user_to_list($2, $3); } OptionalGrants
                                       { free($2); free($3); }
  | HOST_SYM IPAddress                 { add_host_to_list($2); free($2); }
  | HOST_SYM IPSubnet                  { add_hosts_in_subnet_to_list($2); free($2); }
  | HOST_SYM '*'                       { add_host_to_list(nullptr); }
  ;

OptionalGrants:
    '(' Grants ')'
  | %empty
  ;

Grants:
    Grants ID                          { add_grant_to_last_user($2); free($2); }
  | %empty
  ;

Macro:
    OptDEFINE_SYM MACRO_SYM ID '(' INTEGER ')' MultiString
                                       { zel::define_macro_command($3, $5, nullptr, $7); free($3); free($7); }
  | OptDEFINE_SYM MACRO_SYM ID '(' STRING ')' MultiString
                                       { zel::define_macro_command($3, 0, $5, $7); free($3); free($5); free($7); }
  | OptDEFINE_SYM MACRO_SYM '<' STRING { zel::load_macro_file_command($4); free($4); }
  ;

OptDEFINE_SYM:
    DEFINE_SYM
  | %empty
  ;

ShowMacro:
    SHOW_SYM MACRO_SYM                 { zel::list_macros_command(nullptr); }
  | SHOW_SYM MACRO_SYM ID              { zel::list_macros_command($3); free($3); }
  | SHOW_SYM MACRO_SYM ID '(' INTEGER ')'
                                       { zel::print_macro_command($3, $5); free($3); }
  ;

MultiString:
    MultiString STRING                 { $$ = zel::join_strings($1, $2); }
  | STRING
  ;

RandomizeCmd:
    RANDOMIZE_SYM                      { zel::randomize(false, 0); }
  | RANDOMIZE_SYM INTEGER              { zel::randomize(true, $2); }
  ;

OptionalFIELD:
    FIELD
  | %empty                             { $$ = NoField; }
  ;

OptON:
    ON_SYM
  | %empty
  ;

OptFROM:
    FROM_SYM
  | %empty
  ;

OptTO:
    TO_SYM
  | %empty
  ;

OptELLIPSIS:
    ELLIPSIS
  | %empty
  ;

Anchor:
    FIELD                              { $$ = zel::make_anchor($1, 0); }
  | FIELD '[' INTEGER ']'              { $$ = zel::make_anchor($1, $3); }
  ;

/* ---- Queries ------------------------------------------------------------- */

Query:
    AQuery
  | AQuery SORT_SYM OptionalSortClause { zel::sort_query_result($1, $3); $$ = $1; }
  ;

AQuery:
    StandardQuery
  | MUQuery
  | TABQuery
  ;

StandardQuery:
    SearchPattern AlignmentConstraints CutStatement OptKeep
                                       { $$ = do_StandardQuery($3, $4); }
  ;

MUQuery:
    MU_SYM MUStatement OptKeep CutStatement
                                       { $$ = do_MUQuery($2, $3, $4); }
  ;

OptKeep:
    '!'                                { $$ = 1; }
  | %empty                             { $$ = 0; }
  ;

SearchPattern:
    { enter_match_label(); } RegWordfExpr
    { zel::begin_global_constraint(); } GlobalConstraint
    { zel::end_global_constraint(); } SearchSpace
                                       { do_SearchPattern($2, $4); }
  ;

RegWordfExpr:
    RegWordfExpr '|' RegWordfTerm      { $$ = reg_disj($1, $3); }
  | RegWordfTerm
  ;

RegWordfTerm:
    RegWordfTerm RegWordfFactor        { $$ = reg_seq($1, $2); }
  | RegWordfFactor
  ;

RegWordfFactor:
    RegWordfPower Repeat               { $$ = set_repeat_operand($2, $1); }
  | RegWordfPower '*'                  { $$ = make_repeat_node($1, 0, -1); }
  | RegWordfPower '+'                  { $$ = make_repeat_node($1, 1, -1); }
  | RegWordfPower '?'                  { $$ = make_repeat_node($1, 0, 1); }
  | RegWordfPower
  ;

RegWordfPower:
    '(' RegWordfExpr ')'               { $$ = $2; }
  | NamedWfPattern                     { $$ = make_pattern_leaf($1); }
  | XMLTag                             { $$ = make_pattern_leaf($1); }
  | AnchorPoint                        { $$ = make_pattern_leaf($1); }
  ;

Repeat:
    '{' INTEGER '}'                    { $$ = make_repeat_node(nullptr, $2, $2); }
  | '{' INTEGER ',' OptMaxNumber '}'   { $$ = make_repeat_node(nullptr, $2, $4); }
  ;

AnchorPoint:
    ANCHORTAG                          { $$ = do_AnchorPoint(FieldType($1), 0); }
  | ANCHORENDTAG                       { $$ = do_AnchorPoint(FieldType($1), 1); }
  ;

XMLTag:
    TAGSTART '>'                       { $$ = do_XMLTag($1, 0, 0, nullptr, 0); }
  | TAGSTART RegexpOp STRING OptionalFlag '>'
                                       { $$ = do_XMLTag($1, 0, $2, $3, $4); }
  | TAGEND                             { $$ = do_XMLTag($1, 1, 0, nullptr, 0); }
  ;

RegexpOp:
    MvalOp
  | NEQ                                { $$ = 1; }
  | '='                                { $$ = 0; }
  | %empty                             { $$ = 0; }
  ;

NamedWfPattern:
    OptTargetSign OptRefId WordformPattern
                                       { $$ = do_NamedWfPattern($1, $2, $3); }
  ;

OptTargetSign:
    '@'                                { $$ = 1; }
  | %empty                             { $$ = 0; }
  ;

OptRefId:
    LABEL
  | %empty                             { $$ = nullptr; }
  ;

WordformPattern:
    ExtConstraint                      { $$ = do_WordformPattern($1, 0); }
  | LookaheadConstraint                { $$ = do_WordformPattern($1, 1); }
  ;

ExtConstraint:
    STRING OptionalFlag                { $$ = do_StringConstraint($1, $2); }
  | VARIABLE                           { $$ = zel::variable_pattern($1); }
  | '[' BoolExpr ']'                   { $$ = $2; }
  | MATCHALL                           { $$ = make_matchall_constraint(); }
  ;

LookaheadConstraint:
    LCSTART BoolExpr LCEND             { $$ = $2; }
  | LCMATCHALL                         { $$ = make_matchall_constraint(); }
  ;

OptionalFlag:
    FLAG                               { $$ = zel::flag_value($1); free($1); }
  | %empty                             { $$ = 0; }
  ;

GlobalConstraint:
    GCDEL BoolExpr                     { $$ = $2; }
  | %empty                             { $$ = nullptr; }
  ;

AlignmentConstraints:
    AlignmentConstraints ':' ID { prepare_AlignmentConstraints($3); $3 = nullptr; }
    OptNot SearchPattern
                                       { set_alignment_negation($5); }
  | %empty
  ;

OptNot:
    '!'                                { $$ = 1; }
  | %empty                             { $$ = 0; }
  ;

SearchSpace:
    WITHIN_SYM OptDirection Description
                                       { set_search_context($2, &$3); }
  | %empty                             { set_default_search_context(); }
  ;

CutStatement:
    CUT_SYM INTEGER                    { $$ = zel::cut_value($2); }
  | %empty                             { $$ = 0; }
  ;

OptNumber:
    INTEGER
  | %empty                             { $$ = 1; }
  ;

OptInteger:
    INTEGER
  | %empty                             { $$ = 0; }
  ;

OptMaxNumber:
    INTEGER
  | %empty                             { $$ = -1; }
  ;

ReStructure:
    EXPAND_SYM OptDirection TO_SYM Description
                                       { zel::set_expansion($2, $4); }
  | %empty                             { zel::clear_expansion(); }
  ;

OptDirection:
    LEFT_SYM                           { $$ = 1; }
  | RIGHT_SYM                          { $$ = 2; }
  | %empty                             { $$ = 0; }
  ;

Description:
    OptNumber ID                       { do_Description(&$$, $1, $2); }
  | INTEGER                            { do_Description(&$$, $1, nullptr); }
  ;

OptionalCID:
    CID
  | %empty                             { $$ = zel::last_result(); }
  ;

CID:
    ID                                 { $$ = zel::named_corpus($1); }
  ;

BoolExpr:
    BoolExpr IMPLIES BoolExpr          { $$ = bool_implies($1, $3); }
  | BoolExpr '|' BoolExpr              { $$ = bool_or($1, $3); }
  | BoolExpr '&' BoolExpr              { $$ = bool_and($1, $3); }
  | '(' BoolExpr ')'                   { $$ = $2; }
  | '!' BoolExpr                       { $$ = bool_not($2); }
  | RelExpr
  ;

RelExpr:
    RelLHS RelOp RelRHS                { $$ = do_RelExpr($1, $2, $3); }
  | RelLHS MvalOp STRING OptionalFlag  { $$ = zel::multi_value_test($1, $2, $3, $4); }
  | RelLHS                             { $$ = do_RelExExpr($1); }
  ;

MvalOp:
    OptionalNot CONTAINS_SYM           { $$ = $1 | 2; }
  | OptionalNot MATCHES_SYM            { $$ = $1 | 4; }
  ;

OptionalNot:
    NOT_SYM                            { $$ = 1; }
  | %empty                             { $$ = 0; }
  ;

RelLHS:
    LabelReference                     { $$ = do_LabelReference($1, 0); }
  | '~' LabelReference                 { $$ = do_LabelReference($2, 1); }
  | ID                                 { $$ = do_IDReference($1, 0); }
  | '~' ID                             { $$ = do_IDReference($2, 1); }
  | FIELD                              { $$ = zel::field_reference($1); }
  | FunctionCall
  ;

RelRHS:
    RelLHS
  | STRING OptionalFlag                { $$ = do_flagged_string($1, $2); }
  | RE_PAREN VARIABLE ')' OptionalFlag { $$ = do_flagged_re_variable($2, $4); }
  | VARIABLE                           { $$ = zel::variable_value($1); }
  | INTEGER                            { $$ = make_num_leaf($1); }
  | DOUBLEFLOAT                        { $$ = make_real_leaf($1); }
  ;

RelOp:
    '<'                                { $$ = cmp_lt; }
  | '>'                                { $$ = cmp_gt; }
  | '='                                { $$ = cmp_eq; }
  | NEQ                                { $$ = cmp_ne; }
  | LET                                { $$ = cmp_le; }
  | GET                                { $$ = cmp_ge; }
  ;

FunctionCall:
    ID '(' FunctionArgList ')'         { $$ = FunctionCall($1, $3); }
  ;

FunctionArgList:
    SingleArg
  | FunctionArgList ',' SingleArg      { $$ = append_argument($1, $3); }
  ;

SingleArg:
    RelRHS                             { $$ = make_argument($1); }
  ;

LabelReference:
    QID
  ;

MUStatement:
    MeetStatement
  | UnionStatement
  | WordformPattern                    { $$ = make_pattern_leaf($1); }
  ;

MeetStatement:
    '(' MEET_SYM MUStatement MUStatement MeetContext ')'
                                       { $$ = do_MeetStatement($3, $4, &$5); }
  ;

MeetContext:
    INTEGER INTEGER                    { $$ = zel::token_window($1, $2); }
  | ID                                 { do_StructuralContext(&$$, $1); }
  | %empty                             { $$ = zel::token_window(1, 1); }
  ;

UnionStatement:
    '(' UNION_SYM MUStatement MUStatement ')'
                                       { $$ = do_UnionStatement($3, $4); }
  ;

TABQuery:
    TAB_SYM TabPatterns SearchSpace    { $$ = do_TABQuery($2); }
  ;

TabPatterns:
    NamedWfPattern TabOtherPatterns    { $$ = make_first_tabular_pattern($1, $2); }
  ;

TabOtherPatterns:
    TabOtherPatterns OptDistance NamedWfPattern
                                       { $$ = add_tabular_pattern($1, &$2, $3); }
  | %empty                             { $$ = nullptr; }
  ;

OptDistance:
    '{' INTEGER '}'                    { do_OptDistance(&$$, $2, $2); }
  | '{' INTEGER ',' OptMaxNumber '}'   { do_OptDistance(&$$, $2, $4); }
  | '{' ',' INTEGER '}'                { do_OptDistance(&$$, 0, $3); }
  | %empty                             { do_OptDistance(&$$, 0, 0); }
  ;

%%

namespace {

// The name of a grammar symbol as the messages write it.
const char *symbol_name(yysymbol_kind_t symbol) {
  switch (symbol) {
    case YYSYMBOL_YYEOF:
      return "$end";
    case YYSYMBOL_YYUNDEF:
      return "$undefined";
    default:
      return yysymbol_name(symbol);
  }
}

// The parser's message: "syntax error, unexpected X", and when the state
// expects at most four tokens ", expecting A or B ..." in symbol order.
std::string syntax_error_message(const yypcontext_t *context) {
  yysymbol_kind_t unexpected = yypcontext_token(context);
  if (unexpected == YYSYMBOL_YYEMPTY) return "syntax error";
  std::string message = "syntax error, unexpected ";
  message += symbol_name(unexpected);
  yysymbol_kind_t expected[4];
  int count = yypcontext_expected_tokens(context, expected, 4);
  for (int i = 0; i < count; ++i) {
    message += i == 0 ? ", expecting " : " or ";
    message += symbol_name(expected[i]);
  }
  return message;
}

}  // namespace

static int yyreport_syntax_error(const yypcontext_t *context) {
  yyerror(syntax_error_message(context).c_str());
  return 0;
}

void yyerror(const char *message) {
  zelmessage(ZEL_MSG_ERROR, "ZEL Syntax Error: %s\n\t%s <--", message, QueryBuffer);
  generate_code = 0;
}

void synchronize(void) {
  int macros_were_enabled = enable_macros;
  delete_macro_buffers(1);
  enable_macros = 0;
  zel::scanner_reports_errors = false;
  // The tokens read here must not replace the value of the parser's
  // lookahead, which it frees when it gives up.
  YYSTYPE lookahead_value = yylval;
  bool from_string = zel_input_string != nullptr;
  if (from_string) {
    fprintf(stderr, "Synchronizing to end of line ... \n");
  } else {
    fprintf(stderr, "Synchronizing until next ';'...\n");
  }
  bool at_end = yychar == YYEOF || (!from_string && yychar == ';');
  while (!at_end) {
    int token = yylex();
    if (zel::token_has_string(token)) free(yylval.strval);
    at_end = token == YYEOF || (!from_string && token == ';');
  }
  yylval = lookahead_value;
  zel::scanner_reports_errors = true;
  enable_macros = macros_were_enabled;
}

namespace zel {

const char *token_name(int token) { return symbol_name(YYTRANSLATE(token)); }

bool token_has_string(int token) {
  switch (token) {
    case ID: case QID: case LABEL: case STRING: case FLAG: case TAGSTART: case TAGEND:
    case VARIABLE: case IPAddress: case IPSubnet:
      return true;
    default:
      return false;
  }
}

}  // namespace zel
