/* awk.y: the AWK grammar.
 *
 * An LALR(1) grammar whose reductions build the tree through the routines
 * of parser/tree.h.  The lexer (parser/lexer.cc) relies on two properties
 * of the generated automaton:
 *   1. A state whose only action is one reduction performs it without
 *      reading the next token (`lr.default-reduction most`, below), so the
 *      marker productions regexp_mark, assign_mark and print_assign_mark
 *      and the reductions of `newlines` and `semicolon` set regexp_wanted
 *      and clear divide_assign_ok before the following token is scanned.
 *   2. Shift/reduce conflicts are settled by the precedence table; where
 *      either side has no precedence the shift wins.  Only such conflicts
 *      remain (see %expect).
 * The parse stacks start with 200 entries and double up to 10000; past
 * that the parse ends with "parser stack overflow" and result 2.
 */

/* The engine includes these C headers inside the namespace below; taking
 * them in first makes those inclusions empty. */
%code top {
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <cstring>
}

/* The token codes, YYSTYPE and the engine live in namespace doro. */
%code requires {
#include "values/node.h"

// Bison matches braces inside its code blocks, so the namespace that opens
// in one block and closes in another is written with these.
#define DORO_NAMESPACE_BEGIN namespace doro {
#define DORO_NAMESPACE_END }

DORO_NAMESPACE_BEGIN
}

%code provides {
int yylex(YYSTYPE *lval);
DORO_NAMESPACE_END
}

%{
#include "parser/lexer.h"
#include "parser/symbol.h"
#include "parser/tree.h"
#include "runtime/msg.h"
#include "runtime/state.h"
%}

/* Everything after the token definitions lives in namespace doro; the
 * system headers the engine includes there were included above. */
%code {
DORO_NAMESPACE_BEGIN

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

static void yyerror(const char *message);

// Once-per-run marks of the warnings given here.
static bool warned_plain_print;
}

%define api.pure full
%define lr.default-reduction most
%define parse.error simple
%expect 94

%union {
    Node *node;        /* tree built so far, or a constant */
    uint32_t ntype;    /* node-type code of an operator or keyword */
    int row;           /* keyword_table row of a built-in */
    char *name;        /* heap copy of a name; the action takes it over */
    const char *text;  /* regexp text in the token buffer */
}

%token <name> TK_NAME TK_CALL_NAME
%token <text> TK_REGEXP
%token <node> TK_NUMBER TK_STRING
%token <ntype> TK_RELOP TK_APPEND TK_ASSIGN_OP TK_MATCH_OP
%token TK_NEWLINE
%token <ntype> TK_BEGIN TK_END TK_IF TK_ELSE TK_RETURN TK_DELETE TK_WHILE TK_DO TK_FOR
%token <ntype> TK_BREAK TK_CONTINUE TK_PRINT TK_PRINTF TK_NEXT TK_EXIT TK_FUNCTION
%token <ntype> TK_GETLINE TK_NEXTFILE TK_IN TK_AND TK_OR TK_INCR TK_DECR
%token <row> TK_BUILTIN TK_LENGTH
%token TK_UNARY

%type <node> item_list item func_body_block rule_pattern regexp_literal
%type <node> action_block stmt_list stmt if_stmt opt_input_redirect opt_output_redirect
%type <node> opt_param_names param_names opt_expr opt_print_list print_list
%type <node> opt_expr_list expr_list expr print_expr simple_expr operand
%type <node> opt_lvalue lvalue function_head
%type <name> function_name
%type <row> builtin_word
%type <ntype> print_word

/* A name the parse discards while recovering from an error is freed here;
 * a name that reaches an action is taken over by it. */
%destructor { free($$); } <name>

/* Lowest first.  Names, constants and the other unlisted tokens have no
 * precedence, so a token that can begin an operand after a complete operand
 * always starts a concatenation operand. */
%right TK_ASSIGN_OP
%right '?' ':'
%left TK_OR
%left TK_AND
%nonassoc TK_IN
%left TK_CALL_NAME TK_BUILTIN TK_LENGTH
%nonassoc TK_MATCH_OP
%nonassoc TK_RELOP '<' '>' '|'
%left '+' '-'
%left '*' '/' '%'
%right '!' TK_UNARY
%right '^'
%left TK_INCR TK_DECR
%left '$'
%left '(' ')'

%start program_text

%%

/* ---------------------------------------------------------------- Rules */

program_text
    : opt_newlines item_list opt_newlines
        { main_rules = $2; check_function_uses(); }
    ;

item_list
    : item                  { $$ = $1; yyerrok; }
    | item_list item        { $$ = append_rule($1, $2); yyerrok; }
    | error                 { $$ = nullptr; }
    | item_list error       { $$ = nullptr; }
    | %empty                { $$ = nullptr; }
    ;

begin_mark
    : %empty                { outside_begin_end = false; }
    ;

end_mark
    : %empty                { outside_begin_end = false; }
    ;

item
    : TK_BEGIN begin_mark action_block
        {
            begin_rules = append_rule(begin_rules, make_node(nullptr, Node_rule_node, $3));
            $$ = nullptr; outside_begin_end = true; yyerrok;
        }
    | TK_END end_mark action_block
        {
            end_rules = append_rule(end_rules, make_node(nullptr, Node_rule_node, $3));
            $$ = nullptr; outside_begin_end = true; yyerrok;
        }
    | TK_BEGIN stmt_end
        { warning_message("BEGIN blocks must have an action part"); error_count++; $$ = nullptr; yyerrok; }
    | TK_END stmt_end
        { warning_message("END blocks must have an action part"); error_count++; $$ = nullptr; yyerrok; }
    | rule_pattern action_block   { $$ = make_node($1, Node_rule_node, $2); yyerrok; }
    | action_block                { $$ = make_node(nullptr, Node_rule_node, $1); yyerrok; }
    | rule_pattern stmt_end
        {   /* a pattern alone prints the record */
            $$ = make_node($1, Node_rule_node, make_node(make_field0_list(), Node_K_print, nullptr));
            yyerrok;
        }
    | function_head func_body_block
        { install_function($1, $2); $$ = nullptr; yyerrok; }
    ;

/* ------------------------------------------------------------ Functions */

function_name
    : TK_NAME
    | TK_CALL_NAME
    | builtin_word
        {
            report_syntax_error("%s() is a built-in function, it cannot be redefined",
                                keyword_table[$1].name);
            error_count++;
            $$ = copy_name(keyword_table[$1].name);  /* a name for the damaged head */
        }
    ;

builtin_word
    : TK_BUILTIN
    | TK_LENGTH
    ;

function_mark
    : %empty                { next_param_index = 0; }
    ;

function_head
    : TK_FUNCTION function_mark function_name '(' opt_param_names close_paren opt_newlines
        { $$ = make_function_head($3, $5); in_function_body = true; }
    ;

func_body_block
    : open_brace stmt_list close_brace opt_semicolon
        { $$ = $2; in_function_body = false; }
    | open_brace close_brace opt_semicolon opt_newlines
        { $$ = make_node(nullptr, Node_K_return, nullptr); in_function_body = false; }
    ;

/* ----------------------------------------------------- Patterns, actions */

rule_pattern
    : expr
    | expr ',' expr         { $$ = make_range_node(make_node($1, Node_cond_pair, $3)); }
    ;

regexp_mark
    : %empty                { regexp_wanted = true; }
    ;

regexp_literal
    : '/' regexp_mark TK_REGEXP '/'
        { $$ = make_regexp_literal($3, strlen($3)); }
    ;

action_block
    : open_brace stmt_list close_brace opt_semicolon opt_newlines   { $$ = $2; }
    | open_brace close_brace opt_semicolon opt_newlines             { $$ = nullptr; }
    ;

/* ----------------------------------------------------------- Statements */

stmt_list
    : stmt
        {
            $$ = $1;
            if (opt_lint && $1 != nullptr && has_no_effect($1->type))
                warning_message("statement may have no effect");
        }
    | stmt_list stmt        { $$ = append_statement($1, $2); yyerrok; }
    | error                 { $$ = nullptr; }
    | stmt_list error       { $$ = nullptr; }
    ;

stmt_end
    : newlines
    | semicolon opt_newlines
    ;

stmt
    : semicolon opt_newlines              { $$ = nullptr; }
    | open_brace close_brace              { $$ = nullptr; }
    | open_brace stmt_list close_brace    { $$ = $2; }
    | if_stmt
    | TK_WHILE '(' expr close_paren opt_newlines stmt
        { $$ = make_node($3, Node_K_while, $6); }
    | TK_DO opt_newlines stmt TK_WHILE '(' expr close_paren opt_newlines
        { $$ = make_node($6, Node_K_do, $3); }
    | TK_FOR '(' TK_NAME TK_IN TK_NAME close_paren opt_newlines stmt
        { $$ = make_arrayfor($3, $5, $8); }
    | TK_FOR '(' opt_expr for_semicolon expr for_semicolon opt_expr close_paren opt_newlines stmt
        { $$ = make_node($10, Node_K_for, make_for_loop($3, $5, $7)); }
    | TK_FOR '(' opt_expr for_semicolon for_semicolon opt_expr close_paren opt_newlines stmt
        { $$ = make_node($9, Node_K_for, make_for_loop($3, nullptr, $6)); }
    | TK_BREAK stmt_end                   { $$ = make_node(nullptr, Node_K_break, nullptr); }
    | TK_CONTINUE stmt_end                { $$ = make_node(nullptr, Node_K_continue, nullptr); }
    | print_word '(' expr_list close_paren opt_output_redirect stmt_end
        { $$ = make_node($3, $1, $5); }
    | print_word opt_print_list opt_output_redirect stmt_end
        {
            Node *list = $2;
            if ($1 == Node_K_print && list == nullptr) {  /* plain `print' prints $0 */
                list = make_field0_list();
                if (opt_lint && !outside_begin_end && !warned_plain_print) {
                    warned_plain_print = true;
                    warning_message("plain `print' in BEGIN or END rule should probably be `print \"\"'");
                }
            }
            $$ = make_node(list, $1, $3);
        }
    | TK_NEXT opt_expr stmt_end           { $$ = make_next_statement($2); }
    | TK_NEXTFILE stmt_end                { $$ = make_nextfile_statement(); }
    | TK_EXIT opt_expr stmt_end           { $$ = make_node($2, Node_K_exit, nullptr); }
    | TK_RETURN return_mark opt_expr stmt_end
        { $$ = make_node($3, Node_K_return, nullptr); }
    | TK_DELETE TK_NAME '[' expr_list ']' stmt_end
        { $$ = make_delete($2, $4, false); }
    | TK_DELETE TK_NAME stmt_end          { $$ = make_delete($2, nullptr, true); }
    | expr stmt_end                       { $$ = $1; }
    ;

return_mark
    : %empty
        {
            if (!in_function_body)
                report_syntax_error("`return' used outside function context");
        }
    ;

print_word
    : TK_PRINT
    | TK_PRINTF
    ;

if_stmt
    : TK_IF '(' expr close_paren opt_newlines stmt
        { $$ = make_node($3, Node_K_if, make_node($6, Node_if_branches, nullptr)); }
    | TK_IF '(' expr close_paren opt_newlines stmt TK_ELSE opt_newlines stmt
        { $$ = make_node($3, Node_K_if, make_node($6, Node_if_branches, $9)); }
    ;

newlines
    : TK_NEWLINE            { divide_assign_ok = false; }
    | newlines TK_NEWLINE
    ;

opt_newlines
    : %empty
    | newlines
    ;

opt_input_redirect
    : %empty                { $$ = nullptr; }
    | '<' simple_expr       { $$ = make_node($2, Node_redirect_input, nullptr); }
    ;

opt_output_redirect
    : %empty                { $$ = nullptr; }
    | '>' expr              { $$ = make_node($2, Node_redirect_output, nullptr); }
    | TK_APPEND expr        { $$ = make_node($2, Node_redirect_append, nullptr); }
    | '|' expr              { $$ = make_node($2, Node_redirect_pipe, nullptr); }
    ;

opt_param_names
    : %empty                { $$ = nullptr; }
    | param_names
    ;

param_names
    : TK_NAME               { $$ = make_param_node($1); }
    | param_names comma_nl TK_NAME
        { $$ = append_to_list($1, make_param_node($3)); yyerrok; }
    | error                         { $$ = nullptr; }
    | param_names error             { $$ = nullptr; }
    | param_names comma_nl error    { $$ = nullptr; }
    ;

/* ---------------------------------------------------------- Expressions */

opt_expr
    : %empty                { $$ = nullptr; }
    | expr
    ;

opt_print_list
    : %empty                { $$ = nullptr; }
    | print_list
    ;

print_list
    : print_expr            { $$ = make_node($1, Node_expression_list, nullptr); }
    | print_list comma_nl print_expr
        { $$ = append_to_list($1, make_node($3, Node_expression_list, nullptr)); yyerrok; }
    | error                         { $$ = nullptr; }
    | print_list error              { $$ = nullptr; }
    | print_list error print_expr   { $$ = nullptr; }
    | print_list comma_nl error     { $$ = nullptr; }
    ;

opt_expr_list
    : %empty                { $$ = nullptr; }
    | expr_list
    ;

expr_list
    : expr                  { $$ = make_node($1, Node_expression_list, nullptr); }
    | expr_list comma_nl expr
        { $$ = append_to_list($1, make_node($3, Node_expression_list, nullptr)); yyerrok; }
    | error                         { $$ = nullptr; }
    | expr_list error               { $$ = nullptr; }
    | expr_list error expr          { $$ = nullptr; }
    | expr_list comma_nl error      { $$ = nullptr; }
    ;

assign_mark
    : %empty                { divide_assign_ok = false; }
    ;

expr
    : lvalue TK_ASSIGN_OP assign_mark expr
        {
            if (opt_lint && $4->type == Node_regex)
                warning_message("Regular expression on left of assignment.");
            $$ = make_node($1, $2, $4);
        }
    | '(' expr_list close_paren TK_IN TK_NAME
        { $$ = make_node(variable_node($5, true, Node_var_array), Node_in_array, $2); }
    | expr '|' TK_GETLINE opt_lvalue
        { $$ = make_node($4, Node_K_getline, make_node($1, Node_redirect_pipein, nullptr)); }
    | TK_GETLINE opt_lvalue opt_input_redirect
        { $$ = make_getline($2, $3); }
    | expr TK_AND expr      { $$ = make_node($1, Node_and, $3); }
    | expr TK_OR expr       { $$ = make_node($1, Node_or, $3); }
    | expr TK_MATCH_OP expr
        {
            if ($1->type == Node_regex)
                warning_message("Regular expression on left of MATCH operator.");
            $$ = make_node($1, $2, make_dynamic_regexp($3));
        }
    | regexp_literal
        {
            const Node *text = $1->regex_expr;
            if (opt_lint && text->str_len > 0 && text->stptr[0] == '*'
                && text->stptr[text->str_len - 1] == '*')
                warning_message("regexp looks like a C comment, but is not");
            $$ = $1;
        }
    | '!' regexp_literal    { $$ = make_node(make_field0(), Node_nomatch, $2); }
    | expr TK_IN TK_NAME
        { $$ = make_node(variable_node($3, true, Node_var_array), Node_in_array, $1); }
    | expr TK_RELOP expr
        {
            if (opt_lint && $3->type == Node_regex)
                warning_message("Regular expression on left of comparison.");
            $$ = make_node($1, $2, $3);
        }
    | expr '<' expr         { $$ = make_node($1, Node_less, $3); }
    | expr '>' expr         { $$ = make_node($1, Node_greater, $3); }
    | expr '?' expr ':' expr
        { $$ = make_node($1, Node_cond_exp, make_node($3, Node_if_branches, $5)); }
    | simple_expr
    | expr simple_expr      { $$ = make_node($1, Node_concat, $2); }
    ;

print_assign_mark
    : %empty                { divide_assign_ok = false; }
    ;

/* In a print list `>' is a redirection and `<' is not accepted. */
print_expr
    : lvalue TK_ASSIGN_OP print_assign_mark print_expr
        { $$ = make_node($1, $2, $4); }
    | print_expr TK_AND print_expr  { $$ = make_node($1, Node_and, $3); }
    | print_expr TK_OR print_expr   { $$ = make_node($1, Node_or, $3); }
    | TK_GETLINE opt_lvalue opt_input_redirect
        { $$ = make_getline($2, $3); }
    | regexp_literal
    | '!' regexp_literal    { $$ = make_node(make_field0(), Node_nomatch, $2); }
    | print_expr TK_MATCH_OP print_expr
        { $$ = make_node($1, $2, make_dynamic_regexp($3)); }
    | print_expr TK_IN TK_NAME
        { $$ = make_node(variable_node($3, true, Node_var_array), Node_in_array, $1); }
    | print_expr TK_RELOP print_expr
        { $$ = make_node($1, $2, $3); }
    | print_expr '?' print_expr ':' print_expr
        { $$ = make_node($1, Node_cond_exp, make_node($3, Node_if_branches, $5)); }
    | simple_expr
    | print_expr simple_expr    { $$ = make_node($1, Node_concat, $2); }
    ;

simple_expr
    : operand
    | simple_expr '^' simple_expr   { $$ = make_node($1, Node_exp, $3); }
    | simple_expr '*' simple_expr   { $$ = make_node($1, Node_times, $3); }
    | simple_expr '/' simple_expr   { $$ = make_node($1, Node_quotient, $3); }
    | simple_expr '%' simple_expr   { $$ = make_node($1, Node_mod, $3); }
    | simple_expr '+' simple_expr   { $$ = make_node($1, Node_plus, $3); }
    | simple_expr '-' simple_expr   { $$ = make_node($1, Node_minus, $3); }
    | lvalue TK_INCR                { $$ = make_node($1, Node_postincrement, nullptr); }
    | lvalue TK_DECR                { $$ = make_node($1, Node_postdecrement, nullptr); }
    ;

operand
    : '!' simple_expr               { $$ = make_node($2, Node_not, nullptr); }
    | '(' expr close_paren          { $$ = $2; }
    | TK_BUILTIN '(' opt_expr_list close_paren
        { $$ = make_builtin_call($3, $1); }
    | TK_LENGTH '(' opt_expr_list close_paren
        { $$ = make_builtin_call($3, $1); }
    | TK_LENGTH
        {
            if (opt_lint)
                warning_message("call of `length' without parentheses is not portable");
            $$ = make_builtin_call(nullptr, $1);
            if (opt_posix)
                warning_message("call of `length' without parentheses is deprecated by POSIX");
        }
    | TK_CALL_NAME '(' opt_expr_list close_paren
        { $$ = make_func_call($1, $3); }
    | lvalue
    | TK_INCR lvalue                { $$ = make_node($2, Node_preincrement, nullptr); }
    | TK_DECR lvalue                { $$ = make_node($2, Node_predecrement, nullptr); }
    | TK_NUMBER
    | TK_STRING
    | '-' simple_expr %prec TK_UNARY    { $$ = make_unary_minus($2); }
    | '+' simple_expr %prec TK_UNARY
        { $$ = make_node(make_zero_constant(), Node_plus, $2); }
    ;

opt_lvalue
    : %empty                { $$ = nullptr; }
    | lvalue
    ;

lvalue
    : TK_NAME               { $$ = variable_node($1, true, Node_var); }
    | TK_NAME '[' expr_list ']'     { $$ = make_subscript($1, $3); }
    | '$' operand           { $$ = make_node($2, Node_field_spec, nullptr); }
    ;

/* ---------------------------------------------------------- Punctuation */

open_brace
    : '{' opt_newlines
    ;

close_brace
    : '}' opt_newlines      { yyerrok; }
    ;

close_paren
    : ')'                   { yyerrok; }
    ;

opt_semicolon
    : %empty
    | semicolon
    ;

semicolon
    : ';'                   { yyerrok; divide_assign_ok = false; }
    ;

/* The semicolons of a for (;;) header may be followed by newlines. */
for_semicolon
    : semicolon opt_newlines
    ;

comma_nl
    : ',' opt_newlines      { yyerrok; }
    ;

%%

/* The engine's own texts become this system's messages. */
static void yyerror(const char *message)
{
    if (std::strcmp(message, "memory exhausted") == 0)
        report_syntax_error("parser stack overflow");
    else
        report_syntax_error("parse error");
}

int parse_program()
{
    begin_rules = main_rules = end_rules = nullptr;
    outside_begin_end = true;
    in_function_body = false;
    start_program_text();
    int status = yyparse();
    resolve_calls();
    return status;
}

}  // namespace doro
